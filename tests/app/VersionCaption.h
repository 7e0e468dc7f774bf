// The caption the main window shows for the version this build states (app/Version.h, written
// from the project's version when the build is configured): "KX905 Flashdesk v1.25" for 1.2.5.
// Built here from the numbers rather than typed, so that a new version changes no test.
#pragma once

#include "app/Version.h"

#include <string>

inline std::string VersionCaption()
{
    return "KX905 Flashdesk v" + std::to_string(KX905_VERSION_MAJOR) + "." +
           std::to_string(KX905_VERSION_MINOR) + std::to_string(KX905_VERSION_PATCH);
}
