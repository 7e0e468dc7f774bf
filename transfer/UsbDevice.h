// CUsbDevice: the one device behind the library's four exports.
//
// It owns both back ends and settles which of them serves the device. WinUSB is tried first
// where the system has it; once libusb has opened the device after WinUSB could not, libusb
// serves every later open for as long as the library stays loaded. At most one back end holds
// an open device, and it is always the one m_bUseWinUsb selects.
//
// The device object and each back end (CWinUsbDevice, CLibUsbDevice) offer the same four
// operations, so that either back end can be built and tested alone. Their contract, which the
// back ends' headers only add to where they differ:
//
//   int Open(uint16_t wProductId)
//       1 when the device with this USB product id is open, 0 when it is not; after 0 nothing
//       is held. The causes of a failure are not told apart.
//
//   int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
//            uint32_t dwTimeoutMs)
//   int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
//             uint32_t dwTimeoutMs)
//       One bulk transfer into or out of pBuffer of up to dwLength bytes, never split or
//       joined, given up after dwTimeoutMs milliseconds. Nonzero when it succeeded, with the
//       bytes moved in *pdwTransferred (0 or more, and fewer than dwLength when the device
//       took or gave fewer). 0 when it failed or timed out, with 0 in *pdwTransferred. With no
//       device open: 0, a count of 0, and nothing reaches the device. pdwTransferred must point
//       to a writable count; it is not tested for null.
//
//   int Close()
//       Releases whatever is held, so that nothing is open; does nothing when nothing is. The
//       result carries no meaning.
//
// None of them shows a message, logs, keeps an error code or throws. No lock: the caller makes
// every call from one thread at a time.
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

    // The contract above. Open gives 1 when a back end opened the device, 0 when none did; only
    // an open that succeeds changes which back end is used. Read, Write and Close go unchanged
    // to the back end that m_bUseWinUsb selects, and its result is returned.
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
