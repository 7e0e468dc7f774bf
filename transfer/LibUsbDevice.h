// CLibUsbDevice: the back end that reaches the device through the libusb-0.1 interface
// (libusb-win32's libusb0.dll on Windows, Debian's libusb-0.1 on Linux).
//
// It finds the device by vendor id 0xE6B4 and the caller's product id, sets configuration 1,
// claims interface 0 and moves bytes with bulk transfers on the fixed endpoints 0x01 (OUT) and
// 0x82 (IN); it never reads the device's descriptors for them. A back end that is not open has
// a null m_hDev. Its operations keep the contract that Ferrolink.h states for the libusb back
// end; what it adds is below.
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

    // Scans every bus and opens the last device in bus and device order that matches; the
    // handles opened for earlier matches are closed again. Open means configuration 1 set and
    // interface 0 claimed: a device that refuses either is not open.
    int Open(uint16_t wProductId);

    // libusb counts bytes and milliseconds in int: hence the limits that Ferrolink.h states on
    // the time-out and the length.
    int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred, uint32_t dwTimeoutMs);
    int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
              uint32_t dwTimeoutMs);

    // Releases interface 0 and closes the handle; calls no libusb function when nothing is
    // open. Returns 0.
    int Close();

private:
    usb_dev_handle* m_hDev = nullptr;
};
