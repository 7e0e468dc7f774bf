// CUsbDevice: the one device behind the library's four exports.
//
// It owns both back ends and settles which of them serves the device. WinUSB is tried first
// where the system has it; once libusb has opened the device after WinUSB could not, libusb
// serves every later open for as long as the library stays loaded. At most one back end holds
// an open device, and it is always the one m_bUseWinUsb selects.
//
// The device object and each back end (CWinUsbDevice, CLibUsbDevice) offer the same four
// operations as the exports, Open for OpenDevice, so that either back end can be built and
// tested alone. What each of them gives back, and the order and threads its caller keeps, is
// the contract that Ferrolink.h states for the export of the same name; the back ends' headers
// add only what is their own.
#pragma once

#include <cstdint>

#include "LibUsbDevice.h"

// WinUSB exists only on Windows. The tests build it elsewhere too, against stand-ins of the
// Windows calls, by defining this to 1.
#ifndef FERROLINK_HAS_WINUSB
#  ifdef _WIN32
#    define FERROLINK_HAS_WINUSB 1
#  else
#    define FERROLINK_HAS_WINUSB 0
#  endif
#endif

#if FERROLINK_HAS_WINUSB
#  include "WinUsbDevice.h"
#endif

class CUsbDevice {
public:
    // Where WinUSB exists, sets m_bUseWinUsb to 1 and lets CheckOsVersion lower it; elsewhere
    // the flag is 0 and libusb is the only back end.
    CUsbDevice();

    // Releases nothing: a device still open at unload stays open until the process ends.
    ~CUsbDevice() = default;

    CUsbDevice(const CUsbDevice&) = delete;
    CUsbDevice& operator=(const CUsbDevice&) = delete;

    // The exports' contract (Ferrolink.h). Only an open that succeeds changes which back end is
    // used. Read, Write and Close go unchanged to the back end that m_bUseWinUsb selects, and
    // its result is returned.
    int Open(uint16_t wProductId);
    int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred, uint32_t dwTimeoutMs);
    int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
              uint32_t dwTimeoutMs);
    int Close();

private:
#if FERROLINK_HAS_WINUSB
    // Windows 2000 and older have no WinUSB: there the flag drops to 0 for good. A system
    // whose version cannot be read keeps trying WinUSB first.
    void CheckOsVersion();
#endif

    int m_bUseWinUsb;
    CLibUsbDevice m_libUsb;
#if FERROLINK_HAS_WINUSB
    CWinUsbDevice m_winUsb;
#endif
};

// The library's one device, constructed when the library is loaded.
extern CUsbDevice theDevice;
