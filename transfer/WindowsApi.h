// The Windows calls of the WinUSB back end and the device object: the system's own headers on
// Windows, our stand-in elsewhere (where only the tests build this code).
#pragma once

#ifdef _WIN32
#  include <windows.h>
#  include <setupapi.h>
#  include <winusb.h>
#else
#  include "platform/WindowsUsbApi.h"
#endif
