#include "WinUsbDevice.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kPresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
constexpr DWORD kFirstInterface = 0;
constexpr UCHAR kAlternateSetting = 0;
constexpr UCHAR kDirectionIn = 0x80;

// SetupAPI checks the size field of the detail record against the fixed part it expects: 5
// bytes, byte-packed, on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5, "32-bit SetupAPI detail record");
#endif

// One row of the table that maps a USB product id to the device-interface class GUID under
// which a device with that product id is found. A row whose wKey is 0 ends the table.
struct INTERFACE_GUID_ENTRY {
    WORD wKey;
    GUID guid;
};

const INTERFACE_GUID_ENTRY g_interfaceGuids[] = {
    {0x11, {0xB35924D6, 0x3E16, 0x4A9E, {0x97, 0x82, 0x55, 0x24, 0xA4, 0xB7, 0x9B, 0xAC}}},
    {0x12, {0x82E638D8, 0xEDD9, 0x4627, {0xAE, 0x56, 0xF4, 0x90, 0x9D, 0x5C, 0x06, 0x6C}}},
    {0x13, {0x28861AD3, 0xF890, 0x4908, {0x94, 0xF9, 0xE6, 0x2D, 0x85, 0x29, 0x32, 0xC8}}},
    {0x14, {0x43C8AE11, 0xDC07, 0x47CA, {0x83, 0x01, 0xDD, 0xC0, 0x28, 0x2B, 0x7E, 0x0C}}},
    {0x15, {0x5894DD43, 0x73A4, 0x4385, {0xB3, 0x63, 0x0C, 0x59, 0x1C, 0xAE, 0x42, 0x97}}},
    {0x16, {0x6AA0659D, 0x4C31, 0x4680, {0xB7, 0x1B, 0x81, 0x7A, 0x4F, 0xDF, 0x39, 0x49}}},
    {0x17, {0x7665EEE0, 0xF3AA, 0x4B8C, {0xBD, 0x2C, 0xFD, 0xAF, 0xBA, 0xFC, 0xE3, 0x0F}}},
    {0, {}},
};

// The GUID of the first row that holds wProductId, or null. The row of key 0 ends the walk, so
// product id 0 never matches.
const GUID* FindInterfaceGuid(uint16_t wProductId)
{
    for (const INTERFACE_GUID_ENTRY* pEntry = g_interfaceGuids; pEntry->wKey != 0; ++pEntry) {
        if (pEntry->wKey == wProductId)
            return &pEntry->guid;
    }
    return nullptr;
}

// Opens the device path of one interface of a device information set as a synchronous file,
// shared for reading and writing. Returns the file handle, or INVALID_HANDLE_VALUE when the
// path cannot be learned or the file cannot be opened.
HANDLE OpenDeviceInterface(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData)
{
    // The first query only learns how large the detail record with the path is.
    DWORD dwRequired = 0;
    if (SetupDiGetDeviceInterfaceDetailA(hDevInfo, pInterfaceData, nullptr, 0, &dwRequired,
                                         nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return INVALID_HANDLE_VALUE;

    auto pDetail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(std::malloc(dwRequired));
    if (pDetail == nullptr)
        return INVALID_HANDLE_VALUE;
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(hDevInfo, pInterfaceData, pDetail, dwRequired, nullptr,
                                          nullptr)) {
        std::free(pDetail);
        return INVALID_HANDLE_VALUE;
    }

    HANDLE hDevice = CreateFileA(pDetail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    std::free(pDetail);
    return hDevice;
}

}  // namespace

int CWinUsbDevice::Open(uint16_t wProductId)
{
    const GUID* pGuid = FindInterfaceGuid(wProductId);
    if (pGuid == nullptr)
        return 0;

    HDEVINFO hDevInfo = SetupDiGetClassDevsA(pGuid, nullptr, nullptr, kPresentInterfaces);
    if (hDevInfo == INVALID_HANDLE_VALUE)
        return 0;

    // Only the first interface is ever looked at, however many devices are present.
    SP_DEVICE_INTERFACE_DATA interfaceData;
    std::memset(&interfaceData, 0, sizeof interfaceData);
    interfaceData.cbSize = sizeof interfaceData;
    if (!SetupDiEnumDeviceInterfaces(hDevInfo, nullptr, pGuid, kFirstInterface, &interfaceData)) {
        SetupDiDestroyDeviceInfoList(hDevInfo);
        return 0;
    }
    HANDLE hDevice = OpenDeviceInterface(hDevInfo, &interfaceData);
    SetupDiDestroyDeviceInfoList(hDevInfo);
    if (hDevice == INVALID_HANDLE_VALUE)
        return 0;

    if (!WinUsb_Initialize(hDevice, &m_hWinUsb)) {
        m_hWinUsb = INVALID_HANDLE_VALUE;
        CloseHandle(hDevice);
        return 0;
    }

    ULONG ulSpeedLength = sizeof m_bySpeed;
    USB_INTERFACE_DESCRIPTOR interfaceDescriptor;
    std::memset(&interfaceDescriptor, 0, sizeof interfaceDescriptor);
    if (!WinUsb_QueryDeviceInformation(m_hWinUsb, DEVICE_SPEED, &ulSpeedLength, &m_bySpeed) ||
        !WinUsb_QueryInterfaceSettings(m_hWinUsb, kAlternateSetting, &interfaceDescriptor)) {
        // WinUSB's handle sits on the file: it goes first.
        WinUsb_Free(m_hWinUsb);
        m_hWinUsb = INVALID_HANDLE_VALUE;
        CloseHandle(hDevice);
        return 0;
    }

    ClassifyPipes(interfaceDescriptor.bNumEndpoints);
    m_hDevice = hDevice;
    return 1;
}

// Walks the pipes in the order the interface lists them; a later pipe of a kind replaces an
// earlier one. A failed query, a control or an isochronous pipe ends the walk: what was found
// so far is kept, and the open goes on even without a bulk pipe.
void CWinUsbDevice::ClassifyPipes(UCHAR byPipeCount)
{
    for (UCHAR byIndex = 0; byIndex < byPipeCount; ++byIndex) {
        WINUSB_PIPE_INFORMATION pipe;
        std::memset(&pipe, 0, sizeof pipe);
        if (!WinUsb_QueryPipe(m_hWinUsb, kAlternateSetting, byIndex, &pipe))
            return;
        if (pipe.PipeType == UsbdPipeTypeBulk && (pipe.PipeId & kDirectionIn) != 0)
            m_byPipeIn = pipe.PipeId;
        else if (pipe.PipeType == UsbdPipeTypeBulk)
            m_byPipeOut = pipe.PipeId;
        else if (pipe.PipeType == UsbdPipeTypeInterrupt)
            m_byPipeInterrupt = pipe.PipeId;
        else
            return;
    }
}

namespace {

// The time-out goes on the pipe before every transfer, so each call has its caller's time-out.
// Whether the policy took does not stop the transfer.
void SetPipeTimeout(WINUSB_INTERFACE_HANDLE hWinUsb, UCHAR byPipe, uint32_t& dwTimeoutMs)
{
    WinUsb_SetPipePolicy(hWinUsb, byPipe, PIPE_TRANSFER_TIMEOUT, sizeof dwTimeoutMs, &dwTimeoutMs);
}

}  // namespace

int CWinUsbDevice::Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                        uint32_t dwTimeoutMs)
{
    if (m_hWinUsb == INVALID_HANDLE_VALUE) {
        *pdwTransferred = 0;
        return 0;
    }
    SetPipeTimeout(m_hWinUsb, m_byPipeIn, dwTimeoutMs);
    // WinUSB counts in ULONG; the caller's count gets exactly what WinUSB stored, success or not.
    ULONG ulTransferred = *pdwTransferred;
    BOOL bResult = WinUsb_ReadPipe(m_hWinUsb, m_byPipeIn, pBuffer, dwLength, &ulTransferred,
                                   nullptr);
    *pdwTransferred = ulTransferred;
    return bResult;
}

int CWinUsbDevice::Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                         uint32_t dwTimeoutMs)
{
    if (m_hWinUsb == INVALID_HANDLE_VALUE) {
        *pdwTransferred = 0;
        return 0;
    }
    SetPipeTimeout(m_hWinUsb, m_byPipeOut, dwTimeoutMs);
    // WinUSB only reads the bytes of a write, though its prototype does not say so.
    ULONG ulTransferred = *pdwTransferred;
    BOOL bResult = WinUsb_WritePipe(m_hWinUsb, m_byPipeOut, const_cast<PUCHAR>(pBuffer), dwLength,
                                    &ulTransferred, nullptr);
    *pdwTransferred = ulTransferred;
    return bResult;
}

int CWinUsbDevice::Close()
{
    // WinUSB's handle sits on the file: it goes first.
    if (m_hWinUsb != INVALID_HANDLE_VALUE) {
        WinUsb_Free(m_hWinUsb);
        m_hWinUsb = INVALID_HANDLE_VALUE;
    }
    if (m_hDevice != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hDevice);
        m_hDevice = INVALID_HANDLE_VALUE;
    }
    return 0;
}
