// File access as an unprivileged user for a stretch of one test. Root reads every file and
// writes into every folder, so a test of a file the user cannot read or a folder he cannot
// write into would prove nothing when the tests run as root, as CI runs them.
//
// Only this thread's file-system identity changes (setfsuid): the test's assertions, its other
// threads and the process's own identity stay as they are, and root's identity comes back when
// the object goes.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class UnprivilegedFiles {
public:
    static constexpr uid_t kNobody = 65534;
    static constexpr gid_t kNogroup = 65534;

    // Hands strFolder and everything in it to the unprivileged user, so that what the test
    // made there is his as it would be a user's own, then takes on his identity for file
    // access. A user who is not root is unprivileged already: nothing changes then.
    explicit UnprivilegedFiles(const std::string& strFolder)
    {
        if (::geteuid() != 0) {
            m_bOk = true;
            return;
        }
        std::error_code error;
        bool bHanded = ::lchown(strFolder.c_str(), kNobody, kNogroup) == 0;
        for (auto it = std::filesystem::recursive_directory_iterator(strFolder, error);
             bHanded && !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            bHanded = ::lchown(it->path().c_str(), kNobody, kNogroup) == 0;
        }
        if (!bHanded || error) {
            return;
        }
        ::setfsgid(kNogroup);
        ::setfsuid(kNobody);
        m_bDropped = true;
        // setfsuid returns the identity before the call whatever happens: ask again.
        m_bOk = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody &&
                static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == kNogroup;
    }

    ~UnprivilegedFiles()
    {
        if (m_bDropped) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }

    UnprivilegedFiles(const UnprivilegedFiles&) = delete;
    UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;

    // False when the identity could not be changed; the test then skips.
    bool Ok() const { return m_bOk; }

private:
    bool m_bOk = false;
    bool m_bDropped = false;
};
