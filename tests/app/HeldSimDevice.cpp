// The simulated device as the program tests load it, in a process of its own: it holds a
// download in the middle until the test lets it go on, so that the program can be closed while
// the download runs, and it writes what it went through into files that the test reads
// afterwards.
//
// With KX905_SIM_REPORT naming a file, the device writes "<file>.running" once the download is
// well under way and waits in that transfer until "<file>.go" exists; it writes "<file>" when
// the program closes it: "stop=<0|1>", whether the stop packet came before the close.
#include "sim/SimDevice.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr size_t kRunningAtTransfer = 40;  // past the handshake, the request and a few chunks

// A test that failed before it said go must not leave the program waiting for ever.
constexpr std::chrono::seconds kGoDeadline(60);

void WriteText(const std::string& strPath, const std::string& strText)
{
    if (FILE* pFile = std::fopen(strPath.c_str(), "w")) {
        std::fputs(strText.c_str(), pFile);
        std::fclose(pFile);
    }
}

void WaitForFile(const std::string& strPath)
{
    const auto deadline = std::chrono::steady_clock::now() + kGoDeadline;
    struct stat st {};
    while (::stat(strPath.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs when the program loads the library, before anything of it is called.
__attribute__((constructor)) void ScriptTheDevice()
{
    sim::Script script;
    script.bKeepData = false;
    if (const char* pszReport = std::getenv("KX905_SIM_REPORT")) {
        const std::string strReport = pszReport;
        script.onTransfer = [strReport](size_t nTransfer) {
            if (nTransfer == kRunningAtTransfer) {
                WriteText(strReport + ".running", "running\n");
                WaitForFile(strReport + ".go");
            }
        };
        script.onClose = [strReport] {
            WriteText(strReport, SimDeviceControl()->StopReceived() ? "stop=1\n" : "stop=0\n");
        };
    }
    SimDeviceControl()->Reset(script);
}

}  // namespace
