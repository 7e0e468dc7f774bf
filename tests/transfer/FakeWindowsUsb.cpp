/*
 * Stands in for the Win32, SetupAPI and WinUSB calls of the WinUSB back end; each records one text
 * line in calls and answers from the fields of FakeWindowsUsb::Current, with fail choosing one
 * step to fail. Handles come from Give and are tracked by kind, so Name flags use after release
 * and Release flags freeing with the wrong call. Enumeration runs in order: SetupDiGetClassDevsA
 * remembers the class GUID, SetupDiEnumDeviceInterfaces checks the index against the paths
 * AddInterface stored under it, and SetupDiGetDeviceInterfaceDetailA reads the path back through
 * the index left in Reserved.
 */
#include "FakeWindowsUsb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kErrorInvalidParameter = 87;

// Zero-padded to nWidth digits: Hex(0x81, 2) gives "0x81", Hex(3, 1) gives "0x3", and wider values
// are not cut.
std::string Hex(unsigned long ulValue, int nWidth)
{
    char szText[24];
    std::snprintf(szText, sizeof szText, "0x%0*lx", nWidth, ulValue);
    return szText;
}

// Only whether a pointer is null goes into the call lines, so they never depend on addresses.
std::string Pointer(const void* p)
{
    return p == nullptr ? "null" : "buffer";
}

FakeWindowsUsb& Fake()
{
    return FakeWindowsUsb::Current();
}

}  // namespace

// Uppercase, braced text of the GUID; it is printed in call lines and also used as the key of the
// interface lists, so AddInterface must be given the GUID in this same form.
std::string GuidText(const GUID& guid)
{
    char szText[40];
    std::snprintf(szText, sizeof szText, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return szText;
}

// A pipe of the given type and id with a 512-byte maximum packet and every other field zero, for
// filling pipes.
WINUSB_PIPE_INFORMATION Pipe(USBD_PIPE_TYPE type, UCHAR byPipeId)
{
    WINUSB_PIPE_INFORMATION pipe;
    std::memset(&pipe, 0, sizeof pipe);
    pipe.PipeType = type;
    pipe.PipeId = byPipeId;
    pipe.MaximumPacketSize = 512;
    return pipe;
}

void FakeWindowsUsb::AddInterface(const std::string& strGuid, const std::string& strPath)
{
    // Paths under one GUID keep the order they were added in, and that order is the member index
    // enumeration reports.
    m_interfaces[strGuid].push_back(strPath);
}

std::vector<std::string> FakeWindowsUsb::InterfacesOf(const std::string& strGuid) const
{
    auto it = m_interfaces.find(strGuid);
    // An unknown GUID gives an empty list, so enumeration ends at member 0.
    return it == m_interfaces.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::string> FakeWindowsUsb::CallsOf(const std::string& strPrefix) const
{
    std::vector<std::string> matching;
    for (const std::string& strCall : calls) {
        // A call line shorter than the prefix compares unequal and is skipped.
        if (strCall.compare(0, strPrefix.size(), strPrefix) == 0)
            matching.push_back(strCall);
    }
    return matching;
}

std::vector<std::string> FakeWindowsUsb::Held() const
{
    std::vector<std::string> held;
    for (const auto& entry : m_given) {
        if (entry.second.bHeld)
            held.push_back(entry.second.strName);
    }
    return held;
}

HANDLE FakeWindowsUsb::Give(const std::string& strKind)
{
    // Distinct values that nobody dereferences; never INVALID_HANDLE_VALUE.
    HANDLE hHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1000 + 0x10 * m_given.size()));
    // Numbered per kind, so a file, a set and then another file are named file1, set1 and file2.
    std::string strName = strKind + std::to_string(++m_nextNumber[strKind]);
    m_given[hHandle] = {strName, strKind, true};
    return hHandle;
}

std::string FakeWindowsUsb::Name(HANDLE hHandle) const
{
    // INVALID_HANDLE_VALUE, which the failing CreateFileA and SetupDiGetClassDevsA give, is named
    // without a test failure.
    if (hHandle == INVALID_HANDLE_VALUE)
        return "INVALID_HANDLE_VALUE";
    auto it = m_given.find(hHandle);
    if (it == m_given.end()) {
        ADD_FAILURE() << "the back end used a handle that Windows never gave out";
        return "unknown";
    }
    // A released handle fails the test but keeps its name in the call line.
    if (!it->second.bHeld)
        ADD_FAILURE() << "the back end used " << it->second.strName << " after releasing it";
    return it->second.strName;
}

void FakeWindowsUsb::Release(HANDLE hHandle, const std::string& strKind)
{
    auto it = m_given.find(hHandle);
    // A kind mismatch, such as CloseHandle on a set, fails the test and leaves the handle held; a
    // second release of the same handle is caught instead by Name, which every releasing call runs
    // first.
    if (it == m_given.end() || it->second.strKind != strKind) {
        ADD_FAILURE() << "the back end released as a " << strKind << " what is none";
        return;
    }
    it->second.bHeld = false;
}

extern "C" {

DWORD WINAPI GetLastError(void)
{
    // Gives whatever a fake last stored; calls that fail without setting dwLastError leave the
    // earlier value in place.
    return Fake().dwLastError;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
    FakeWindowsUsb& fake = Fake();
    DWORD dwSize = lpVersionInformation->dwOSVersionInfoSize;
    fake.calls.push_back("GetVersionExA(" + std::to_string(dwSize) + ")");
    // The structure size picks the result: the extended size answers bVersionExResult, the plain
    // size bVersionResult, and any other size FALSE; only the two version numbers are written, and
    // only on success.
    BOOL bResult = dwSize == sizeof(OSVERSIONINFOEXA) ? fake.bVersionExResult
                   : dwSize == sizeof(OSVERSIONINFOA) ? fake.bVersionResult
                                                      : FALSE;
    if (bResult) {
        lpVersionInformation->dwMajorVersion = fake.dwMajorVersion;
        lpVersionInformation->dwMinorVersion = fake.dwMinorVersion;
    }
    return bResult;
}

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                          HANDLE hTemplateFile)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back(std::string("CreateFileA(") + lpFileName + ", " +
                         Hex(dwDesiredAccess, 8) + ", " + Hex(dwShareMode, 1) + ", " +
                         Pointer(lpSecurityAttributes) + ", " +
                         std::to_string(dwCreationDisposition) + ", " +
                         Hex(dwFlagsAndAttributes, 1) + ", " + Pointer(hTemplateFile) + ")");
    // A refused open gives no handle, so nothing from it can be closed.
    if (fake.fail == FakeWindowsUsb::Fail::CreateFile)
        return INVALID_HANDLE_VALUE;
    return fake.Give("file");
}

BOOL WINAPI CloseHandle(HANDLE hObject)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back("CloseHandle(" + fake.Name(hObject) + ")");
    // Always TRUE; a wrong or repeated close shows only as a test failure.
    fake.Release(hObject, "file");
    return TRUE;
}

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent,
                                     DWORD Flags)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back("SetupDiGetClassDevsA(" + GuidText(*ClassGuid) + ", " +
                         Pointer(Enumerator) + ", " + Pointer(hwndParent) + ", " + Hex(Flags, 2) +
                         ")");
    if (fake.fail == FakeWindowsUsb::Fail::ClassDevs)
        return INVALID_HANDLE_VALUE;
    // Stored only on success, and enumeration later uses this last GUID whichever set handle it is
    // passed.
    fake.strSetGuid = GuidText(*ClassGuid);
    return fake.Give("set");
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back("SetupDiEnumDeviceInterfaces(" + fake.Name(DeviceInfoSet) + ", " +
                         Pointer(DeviceInfoData) + ", " + GuidText(*InterfaceClassGuid) + ", " +
                         std::to_string(MemberIndex) + ")");
    // The size check comes before the index, so a wrong cbSize fails with 87 even at an index that
    // exists.
    if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        fake.dwLastError = kErrorInvalidParameter;
        return FALSE;
    }
    // Looks up by the GUID the set was made for, not by InterfaceClassGuid.
    std::vector<std::string> interfaces = fake.InterfacesOf(fake.strSetGuid);
    if (MemberIndex >= interfaces.size()) {
        fake.dwLastError = 259;  // no more items
        return FALSE;
    }
    DeviceInterfaceData->InterfaceClassGuid = *InterfaceClassGuid;
    // Reserved carries the member index to SetupDiGetDeviceInterfaceDetailA, which reads the path
    // back through it.
    DeviceInterfaceData->Reserved = MemberIndex;
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(
    HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
    PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
    DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData)
{
    FakeWindowsUsb& fake = Fake();
    std::string strCall = "SetupDiGetDeviceInterfaceDetailA(" + fake.Name(DeviceInfoSet) + ", ";
    if (DeviceInterfaceDetailData == nullptr)
        strCall += "null";
    else
        strCall += "cbSize " + std::to_string(DeviceInterfaceDetailData->cbSize);
    strCall += ", " + std::to_string(DeviceInterfaceDetailDataSize) + ", " +
               Pointer(DeviceInfoData) + ")";
    fake.calls.push_back(strCall);

    // at throws if Reserved does not index a stored path, as when the interface data never came
    // from a successful enumeration.
    const std::string strPath =
        fake.InterfacesOf(fake.strSetGuid).at(DeviceInterfaceData->Reserved);
    // The offset of DevicePath plus the path and its terminator: a 20-character path needs that
    // offset plus 21 bytes.
    const DWORD dwRequired = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A,
                                                         DevicePath) + strPath.size() + 1);
    // The first of the two calls: with no buffer it reports the size and fails with
    // ERROR_INSUFFICIENT_BUFFER, unless DetailSize makes it fail with 87 and report no size.
    if (DeviceInterfaceDetailData == nullptr) {
        if (fake.fail == FakeWindowsUsb::Fail::DetailSize) {
            fake.dwLastError = kErrorInvalidParameter;
            return FALSE;
        }
        if (RequiredSize != nullptr)
            *RequiredSize = dwRequired;
        fake.dwLastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    // The second call checks that cbSize holds the structure's own size, not the buffer's, and
    // that the buffer reaches dwRequired; a larger buffer is accepted.
    if (fake.fail == FakeWindowsUsb::Fail::DetailPath ||
        DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) ||
        DeviceInterfaceDetailDataSize < dwRequired) {
        fake.dwLastError = kErrorInvalidParameter;
        return FALSE;
    }
    std::memcpy(DeviceInterfaceDetailData->DevicePath, strPath.c_str(), strPath.size() + 1);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back("SetupDiDestroyDeviceInfoList(" + fake.Name(DeviceInfoSet) + ")");
    fake.Release(DeviceInfoSet, "set");
    return TRUE;
}

BOOL WINAPI WinUsb_Initialize(HANDLE DeviceHandle, PWINUSB_INTERFACE_HANDLE InterfaceHandle)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back("WinUsb_Initialize(" + fake.Name(DeviceHandle) + ")");
    if (fake.fail == FakeWindowsUsb::Fail::Initialize) {
        // What WinUSB leaves there on failure is not promised.
        *InterfaceHandle = nullptr;
        // Because a null is stored here, a later WinUsb_Free of it is reported as a handle Windows
        // never gave out.
        return FALSE;
    }
    *InterfaceHandle = fake.Give("winusb");
    return TRUE;
}

BOOL WINAPI WinUsb_Free(WINUSB_INTERFACE_HANDLE InterfaceHandle)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back("WinUsb_Free(" + fake.Name(InterfaceHandle) + ")");
    fake.Release(InterfaceHandle, "winusb");
    return TRUE;
}

BOOL WINAPI WinUsb_QueryDeviceInformation(WINUSB_INTERFACE_HANDLE InterfaceHandle,
                                          ULONG InformationType, PULONG BufferLength,
                                          PVOID Buffer)
{
    FakeWindowsUsb& fake = Fake();
    // BufferLength is logged as the caller passed it, before it is set to 1 for the one speed byte
    // written.
    fake.calls.push_back("WinUsb_QueryDeviceInformation(" + fake.Name(InterfaceHandle) + ", " +
                         std::to_string(InformationType) + ", " + std::to_string(*BufferLength) +
                         ")");
    // This failure sets no dwLastError.
    if (fake.fail == FakeWindowsUsb::Fail::QuerySpeed)
        return FALSE;
    *static_cast<UCHAR*>(Buffer) = 3;  // high speed
    *BufferLength = 1;
    return TRUE;
}

BOOL WINAPI WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE InterfaceHandle,
                                          UCHAR AlternateInterfaceNumber,
                                          PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back("WinUsb_QueryInterfaceSettings(" + fake.Name(InterfaceHandle) + ", " +
                         std::to_string(AlternateInterfaceNumber) + ")");
    if (fake.fail == FakeWindowsUsb::Fail::QueryInterface)
        return FALSE;
    // Zeroed first so fields left unset read 0; bNumEndpoints follows pipes, so the endpoint count
    // a caller reads matches pipes.size().
    std::memset(UsbAltInterfaceDescriptor, 0, sizeof *UsbAltInterfaceDescriptor);
    UsbAltInterfaceDescriptor->bLength = sizeof *UsbAltInterfaceDescriptor;
    UsbAltInterfaceDescriptor->bDescriptorType = 4;
    UsbAltInterfaceDescriptor->bNumEndpoints = static_cast<UCHAR>(fake.pipes.size());
    UsbAltInterfaceDescriptor->bInterfaceClass = 0xFF;
    return TRUE;
}

BOOL WINAPI WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle,
                             UCHAR AlternateInterfaceNumber, UCHAR PipeIndex,
                             PWINUSB_PIPE_INFORMATION PipeInformation)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back("WinUsb_QueryPipe(" + fake.Name(InterfaceHandle) + ", " +
                         std::to_string(AlternateInterfaceNumber) + ", " +
                         std::to_string(PipeIndex) + ")");
    // Fails at nQueryPipeFailsAt even when that pipe exists, so a test can break one pipe in the
    // middle, and at any index past the end of pipes.
    if (PipeIndex == fake.nQueryPipeFailsAt || PipeIndex >= fake.pipes.size())
        return FALSE;
    *PipeInformation = fake.pipes[PipeIndex];
    return TRUE;
}

BOOL WINAPI WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID,
                                 ULONG PolicyType, ULONG ValueLength, PVOID Value)
{
    FakeWindowsUsb& fake = Fake();
    ULONG ulValue = 0;
    // Only a value of exactly ULONG size is decoded; any other length, such as a one-byte value,
    // is logged as 0, so such lines differ only in the length.
    if (ValueLength == sizeof ulValue)
        std::memcpy(&ulValue, Value, sizeof ulValue);
    fake.calls.push_back("WinUsb_SetPipePolicy(" + fake.Name(InterfaceHandle) + ", " +
                         Hex(PipeID, 2) + ", " + std::to_string(PolicyType) + ", " +
                         std::to_string(ValueLength) + ", " + std::to_string(ulValue) + ")");
    return fake.bPolicyResult;
}

}  // extern "C"

namespace {

BOOL PipeTransfer(const char* pszName, WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID,
                  PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred,
                  LPOVERLAPPED Overlapped)
{
    FakeWindowsUsb& fake = Fake();
    fake.calls.push_back(std::string(pszName) + "(" + fake.Name(InterfaceHandle) + ", " +
                         Hex(PipeID, 2) + ", " + std::to_string(BufferLength) + ", " +
                         Pointer(Overlapped) + ")");
    fake.transferBuffers.push_back(Buffer);
    // With bTransferStoresCount false the caller's count is left as it was; otherwise
    // kWholeTransfer stores BufferLength and any other value is stored as set.
    if (fake.bTransferStoresCount) {
        *LengthTransferred = fake.ulTransferStores == FakeWindowsUsb::kWholeTransfer
                                 ? BufferLength
                                 : fake.ulTransferStores;
    }
    // The result is set apart from the stored count, so success with a short count or failure with
    // a full one can be scripted; a read puts no data into the buffer.
    return fake.bTransferResult;
}

}  // namespace

extern "C" {

BOOL WINAPI WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID,
                            PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred,
                            LPOVERLAPPED Overlapped)
{
    return PipeTransfer("WinUsb_ReadPipe", InterfaceHandle, PipeID, Buffer, BufferLength,
                        LengthTransferred, Overlapped);
}

BOOL WINAPI WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID,
                             PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred,
                             LPOVERLAPPED Overlapped)
{
    return PipeTransfer("WinUsb_WritePipe", InterfaceHandle, PipeID, Buffer, BufferLength,
                        LengthTransferred, Overlapped);
}

}  // extern "C"
