// The simulated device as the program tests load it, in a process of its own: each transfer
// takes a moment, so that a download lasts long enough to be closed in the middle, and the
// device writes what it went through into files that the test reads afterwards.
//
// With KX905_SIM_REPORT naming a file, the device writes "<file>.running" once the download is
// well under way, and "<file>" when the program closes it: "stop=<0|1>", whether the stop
// packet came before the close.
#include "sim/SimDevice.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr unsigned kTransferDelayMs = 2;
constexpr size_t kRunningAtTransfer = 40;  // past the handshake, the request and a few chunks

void WriteText(const std::string& strPath, const std::string& strText)
{
    if (FILE* pFile = std::fopen(strPath.c_str(), "w")) {
        std::fputs(strText.c_str(), pFile);
        std::fclose(pFile);
    }
}

// Runs when the program loads the library, before anything of it is called.
__attribute__((constructor)) void ScriptTheDevice()
{
    sim::Script script;
    script.nDelayMs = kTransferDelayMs;
    script.bKeepData = false;
    if (const char* pszReport = std::getenv("KX905_SIM_REPORT")) {
        const std::string strReport = pszReport;
        script.onTransfer = [strReport](size_t nTransfer) {
            if (nTransfer == kRunningAtTransfer) {
                WriteText(strReport + ".running", "running\n");
            }
        };
        script.onClose = [strReport] {
            WriteText(strReport, SimDeviceControl()->StopReceived() ? "stop=1\n" : "stop=0\n");
        };
    }
    SimDeviceControl()->Reset(script);
}

}  // namespace
