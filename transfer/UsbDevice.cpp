/*
 * Sends the four device operations to one of two back ends, WinUSB or libusb, chosen only by the
 * flag m_bUseWinUsb. Where WinUSB is built in, the constructor sets the flag and CheckOsVersion
 * may clear it based on the system version. Open then tries WinUSB first, then libusb, and records
 * which one succeeded. Read, Write and Close read only the flag, so they reach the back end that
 * the last successful open chose, or the one the constructor chose if no open has succeeded yet.
 */
#include "UsbDevice.h"

#include <cstring>

#if FERROLINK_HAS_WINUSB

namespace {

// Windows 2000 is version 5.0; Windows XP (5.1) is the first with WinUSB.
constexpr DWORD kLastMajorWithoutWinUsb = 4;
constexpr DWORD kWindows2000Major = 5;
constexpr DWORD kWindows2000Minor = 0;

}  // namespace

CUsbDevice::CUsbDevice()
{
    m_bUseWinUsb = 1;
    CheckOsVersion();
}

void CUsbDevice::CheckOsVersion()
{
    // Systems older than the extended record fill only the plain one.
    OSVERSIONINFOEXA versionInfo;
    // Only the major and minor version are read below, so zeroing is what gives any field a call
    // leaves unset a defined value.
    std::memset(&versionInfo, 0, sizeof versionInfo);
    versionInfo.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&versionInfo))) {
        versionInfo.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&versionInfo)))
            return;
    }
    // Worked cases: major 4 clears the flag, 5.0 clears it, and 5.1 or major 6 leave it at 1.
    if (versionInfo.dwMajorVersion <= kLastMajorWithoutWinUsb ||
        (versionInfo.dwMajorVersion == kWindows2000Major &&
         versionInfo.dwMinorVersion == kWindows2000Minor))
        m_bUseWinUsb = 0;
}

#else

CUsbDevice::CUsbDevice() : m_bUseWinUsb(0) {}

#endif

int CUsbDevice::Open(uint16_t wProductId)
{
    // With the flag 0 here, only libusb is tried and the flag is left as it is.
    if (!m_bUseWinUsb)
        return m_libUsb.Open(wProductId);
#if FERROLINK_HAS_WINUSB
    if (m_winUsb.Open(wProductId) == 1) {
        m_bUseWinUsb = 1;
        return 1;
    }
    // Once libusb has the device, WinUSB is not tried again while the library stays loaded.
    if (m_libUsb.Open(wProductId) == 1) {
        // Clearing the flag is what routes later Read, Write and Close calls to libusb.
        m_bUseWinUsb = 0;
        return 1;
    }
#endif
    // Both back ends failed: the flag stays 1, so the next Open tries WinUSB again.
    return 0;
}

int CUsbDevice::Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                     uint32_t dwTimeoutMs)
{
#if FERROLINK_HAS_WINUSB
    if (m_bUseWinUsb)
        return m_winUsb.Read(pBuffer, dwLength, pdwTransferred, dwTimeoutMs);
#endif
    return m_libUsb.Read(pBuffer, dwLength, pdwTransferred, dwTimeoutMs);
}

int CUsbDevice::Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                      uint32_t dwTimeoutMs)
{
#if FERROLINK_HAS_WINUSB
    if (m_bUseWinUsb)
        return m_winUsb.Write(pBuffer, dwLength, pdwTransferred, dwTimeoutMs);
#endif
    return m_libUsb.Write(pBuffer, dwLength, pdwTransferred, dwTimeoutMs);
}

// Close leaves the flag alone, so after a libusb session the next Open goes straight to libusb.
int CUsbDevice::Close()
{
#if FERROLINK_HAS_WINUSB
    if (m_bUseWinUsb)
        return m_winUsb.Close();
#endif
    return m_libUsb.Close();
}
