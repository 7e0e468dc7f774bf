// A scripted libusb-0.1 for the libusb back end's tests: the eleven calls it makes are defined
// here with C linkage against <usb.h>, over buses and devices that a test lays out. Each call
// is recorded as one line of text, so a test can check what the device would have seen.
//
// While a FakeLibUsb lives, the usb_* functions work on it.
#pragma once

#include <usb.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "TransferTestSupport.h"

// What the fake hands out as a device handle.
struct usb_dev_handle {
    int nId;
    const struct usb_device* pDevice;
    bool bOpen;
};

class FakeLibUsb : public InstalledFake<FakeLibUsb> {
public:
    FakeLibUsb() = default;
    FakeLibUsb(const FakeLibUsb&) = delete;
    FakeLibUsb& operator=(const FakeLibUsb&) = delete;

    // Appends a bus at the end of the bus list.
    struct usb_bus* AddBus();

    // Appends a device at the end of a bus's device list. Devices are named "dev1", "dev2", ...
    // in the order they are added; handles "h1", "h2", ... in the order usb_open gives them.
    struct usb_device* AddDevice(struct usb_bus* pBus, uint16_t wVendor, uint16_t wProduct);

    // What the next calls give.
    std::set<const struct usb_device*> openFails;  // usb_open gives null for these
    int nSetConfigurationResult = 0;
    int nClaimInterfaceResult = 0;
    static constexpr int kWholeTransfer = INT_MIN;
    int nBulkResult = kWholeTransfer;  // bytes moved, a negative error, or the whole size
    uint8_t byReadFill = 0xA5;          // what a read puts into the buffer

    // What was called, in order, e.g. "usb_open(dev2)", "usb_bulk_read(h1, 0x82, 64, 5000)".
    std::vector<std::string> calls;
    // The buffers the transfers were given, in order.
    std::vector<const char*> transferBuffers;

    // Handles given out and not closed yet.
    int OpenHandles() const;

    // Only the calls made since the last ForgetCalls.
    void ForgetCalls();

    // Used by the usb_* functions.
    usb_dev_handle* Open(struct usb_device* pDevice);
    std::string HandleName(usb_dev_handle* hDev);
    std::string DeviceName(const struct usb_device* pDevice) const;
    struct usb_bus* FirstBus() { return m_buses.empty() ? nullptr : &m_buses.front(); }
    void Close(usb_dev_handle* hDev);

private:
    std::deque<struct usb_bus> m_buses;
    std::deque<struct usb_device> m_devices;
    std::deque<usb_dev_handle> m_handles;
};
