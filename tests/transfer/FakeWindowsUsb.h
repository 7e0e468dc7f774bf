// A scripted Windows for the WinUSB back end's and the device object's tests: the SetupAPI,
// WinUSB and kernel32 calls they make, defined here with C linkage against our stand-in of
// those interfaces. A test lays out the present device interfaces, the pipes and the results;
// each call is recorded as one line of text, and every set and handle given out is tracked
// until it is released.
//
// While a FakeWindowsUsb lives, the platform functions work on it.
#pragma once

#include "WindowsApi.h"

#include <map>
#include <string>
#include <vector>

#include "TransferTestSupport.h"

class FakeWindowsUsb : public InstalledFake<FakeWindowsUsb> {
public:
    FakeWindowsUsb() = default;
    FakeWindowsUsb(const FakeWindowsUsb&) = delete;
    FakeWindowsUsb& operator=(const FakeWindowsUsb&) = delete;

    // Makes an interface of the GUID (written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}") present,
    // after those added before; its device path is strPath.
    void AddInterface(const std::string& strGuid, const std::string& strPath);

    // The step that fails; every other step succeeds.
    enum class Fail {
        None,
        ClassDevs,           // SetupDiGetClassDevsA gives INVALID_HANDLE_VALUE
        DetailSize,          // the size query fails with ERROR_INVALID_PARAMETER
        DetailPath,          // the second detail query fails
        CreateFile,          // CreateFileA gives INVALID_HANDLE_VALUE
        Initialize,          // WinUsb_Initialize
        QuerySpeed,          // WinUsb_QueryDeviceInformation
        QueryInterface,      // WinUsb_QueryInterfaceSettings
    };
    Fail fail = Fail::None;

    // The pipes the interface lists, in order; bNumEndpoints counts them.
    std::vector<WINUSB_PIPE_INFORMATION> pipes;
    int nQueryPipeFailsAt = -1;  // the pipe index whose WinUsb_QueryPipe fails, if any

    BOOL bPolicyResult = TRUE;
    BOOL bTransferResult = TRUE;
    static constexpr ULONG kWholeTransfer = 0xFFFFFFFFu;
    ULONG ulTransferStores = kWholeTransfer;  // the count a transfer stores; kWholeTransfer: all
    bool bTransferStoresCount = true;        // false: a transfer leaves the count untouched

    // What GetVersionExA gives: TRUE with this version, or FALSE.
    BOOL bVersionExResult = TRUE;  // when asked with the size of OSVERSIONINFOEXA
    BOOL bVersionResult = TRUE;    // when asked with the size of OSVERSIONINFOA
    DWORD dwMajorVersion = 10;
    DWORD dwMinorVersion = 0;

    // What was called, in order, e.g. "WinUsb_ReadPipe(winusb1, 0x81, 64)". Sets, files and
    // WinUSB handles are named "set1", "file1", "winusb1", ... in the order they are given out.
    std::vector<std::string> calls;
    // Calls whose line starts with strPrefix.
    std::vector<std::string> CallsOf(const std::string& strPrefix) const;
    void ForgetCalls() { calls.clear(); }

    // Sets, files and WinUSB handles given out and not released yet, by name.
    std::vector<std::string> Held() const;

    // The buffers the transfers were given, in order.
    std::vector<const void*> transferBuffers;

    // Used by the platform functions.
    HANDLE Give(const std::string& strKind);
    std::string Name(HANDLE hHandle) const;
    void Release(HANDLE hHandle, const std::string& strKind);
    std::vector<std::string> InterfacesOf(const std::string& strGuid) const;
    std::string strSetGuid;       // the GUID the set was made for
    DWORD dwLastError = 0;

private:
    std::map<std::string, std::vector<std::string>> m_interfaces;
    struct Given {
        std::string strName;
        std::string strKind;
        bool bHeld;
    };
    std::map<HANDLE, Given> m_given;
    std::map<std::string, int> m_nextNumber;
};

// "{82E638D8-EDD9-4627-AE56-F4909D5C066C}"
std::string GuidText(const GUID& guid);

// The record of a pipe as WinUsb_QueryPipe gives it.
WINUSB_PIPE_INFORMATION Pipe(USBD_PIPE_TYPE type, UCHAR byPipeId);
