// CLibUsbDevice: the back end that reaches the device through the libusb-0.1 interface
// (libusb-win32's libusb0.dll on Windows, Debian's libusb-0.1 on Linux).
//
// It finds the device by vendor id 0xE6B4 and the caller's product id, sets configuration 1,
// claims interface 0 and moves bytes with bulk transfers on the fixed endpoints 0x01 (OUT) and
// 0x82 (IN); it never reads the device's descriptors for them. A back end that is not open has
// a null m_hDev.
#pragma once

#include <cstdint>

struct usb_dev_handle;

class CLibUsbDevice {
public:
    CLibUsbDevice() = default;

    // Releases nothing: the device object closes the device only through Close.
    ~CLibUsbDevice() = default;

    CLibUsbDevice(const CLibUsbDevice&) = delete;
    CLibUsbDevice& operator=(const CLibUsbDevice&) = delete;

    // Scans every bus and opens the last device in bus and device order that carries vendor id
    // 0xE6B4 and wProductId; the handles opened for earlier matches are closed again.
    // Returns 1 with configuration 1 set and interface 0 claimed. Returns 0 when no device
    // matches, when usb_open fails for the last match, or when the configuration or the
    // interface is refused; nothing is held then.
    int Open(uint16_t wProductId);

    // One bulk transfer of up to dwLength bytes, never split or joined, with a time-out of
    // dwTimeoutMs milliseconds (at most INT_MAX, which libusb can take). Returns 1 and the bytes
    // moved, 0 or more, in *pdwTransferred. Returns 0 with *pdwTransferred 0 when the transfer
    // failed or timed out, when nothing is open, and when dwLength exceeds INT_MAX, the most
    // libusb can be asked for; libusb's error code is not passed on.
    int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred, uint32_t dwTimeoutMs);
    int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
              uint32_t dwTimeoutMs);

    // Releases interface 0 and closes the handle. Does nothing, and calls no libusb function,
    // when nothing is open. Always returns 0.
    int Close();

private:
    usb_dev_handle* m_hDev = nullptr;
};
