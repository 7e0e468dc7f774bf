/*
 * Defines the usb_* functions over the FakeLibUsb that FakeLibUsb::Current gives, and each appends
 * one text line to calls before doing anything else. Buses, devices and handles live in deques, so
 * pointers handed to the back end stay valid as more are added. Each handle carries a 1-based id
 * and an open flag that HandleName checks on every later use. Both bulk calls share one helper,
 * which logs the endpoint in hex, keeps the buffer pointer and reports either the full size or
 * nBulkResult.
 */
#include "FakeLibUsb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// At least two hex digits: endpoint 0x82 prints as "0x82", endpoint 1 as "0x01".
std::string Hex(int nValue)
{
    char szText[16];
    std::snprintf(szText, sizeof szText, "0x%02x", nValue);
    return szText;
}

}  // namespace

// The bus is zeroed so next, prev and devices start null; the previous last bus is then linked to
// it, and the first bus added is what usb_get_busses returns.
struct usb_bus* FakeLibUsb::AddBus()
{
    struct usb_bus bus;
    std::memset(&bus, 0, sizeof bus);
    m_buses.push_back(bus);
    struct usb_bus* pBus = &m_buses.back();
    if (m_buses.size() > 1) {
        struct usb_bus* pPrevious = &m_buses[m_buses.size() - 2];
        pPrevious->next = pBus;
        pBus->prev = pPrevious;
    }
    return pBus;
}

struct usb_device* FakeLibUsb::AddDevice(struct usb_bus* pBus, uint16_t wVendor, uint16_t wProduct)
{
    struct usb_device device;
    std::memset(&device, 0, sizeof device);
    device.bus = pBus;
    device.descriptor.idVendor = wVendor;
    device.descriptor.idProduct = wProduct;
    // Numbered by the count before push_back plus one, so the first device added is dev1 whichever
    // bus it sits on.
    std::snprintf(device.filename, sizeof device.filename, "dev%zu", m_devices.size() + 1);
    m_devices.push_back(device);
    struct usb_device* pDevice = &m_devices.back();

    // Walks to the bus's last link so the device goes after those already on it; its own next
    // stays null from the memset.
    struct usb_device** ppLink = &pBus->devices;
    struct usb_device* pPrevious = nullptr;
    while (*ppLink != nullptr) {
        pPrevious = *ppLink;
        ppLink = &(*ppLink)->next;
    }
    *ppLink = pDevice;
    pDevice->prev = pPrevious;
    return pDevice;
}

int FakeLibUsb::OpenHandles() const
{
    return static_cast<int>(std::count_if(m_handles.begin(), m_handles.end(),
                                          [](const usb_dev_handle& h) { return h.bOpen; }));
}

void FakeLibUsb::ForgetCalls()
{
    calls.clear();
    transferBuffers.clear();
}

usb_dev_handle* FakeLibUsb::Open(struct usb_device* pDevice)
{
    // Recorded before the failure check, so a refused open still shows in calls; a refused open
    // takes no handle id, so the next success gets the next number in order.
    calls.push_back("usb_open(" + DeviceName(pDevice) + ")");
    if (openFails.count(pDevice) != 0)
        return nullptr;
    m_handles.push_back({static_cast<int>(m_handles.size()) + 1, pDevice, true});
    return &m_handles.back();
}

std::string FakeLibUsb::HandleName(usb_dev_handle* hDev)
{
    for (usb_dev_handle& handle : m_handles) {
        if (&handle != hDev)
            continue;
        // Using a closed handle fails the test but still returns its name, so the call line stays
        // readable.
        if (!handle.bOpen)
            ADD_FAILURE() << "the back end used handle h" << handle.nId << " after closing it";
        return "h" + std::to_string(handle.nId);
    }
    ADD_FAILURE() << "the back end used a handle that libusb never gave out";
    return "h?";
}

std::string FakeLibUsb::DeviceName(const struct usb_device* pDevice) const
{
    return pDevice->filename;
}

void FakeLibUsb::Close(usb_dev_handle* hDev)
{
    // Named before bOpen is cleared, so the first close passes and only a second close of the same
    // handle reports use after closing.
    calls.push_back("usb_close(" + HandleName(hDev) + ")");
    hDev->bOpen = false;
}

extern "C" {

void usb_init(void)
{
    FakeLibUsb::Current().calls.push_back("usb_init");
}

int usb_find_busses(void)
{
    FakeLibUsb::Current().calls.push_back("usb_find_busses");
    return 0;
}

int usb_find_devices(void)
{
    FakeLibUsb::Current().calls.push_back("usb_find_devices");
    return 0;
}

struct usb_bus* usb_get_busses(void)
{
    FakeLibUsb& fake = FakeLibUsb::Current();
    fake.calls.push_back("usb_get_busses");
    return fake.FirstBus();
}

usb_dev_handle* usb_open(struct usb_device* dev)
{
    return FakeLibUsb::Current().Open(dev);
}

int usb_close(usb_dev_handle* dev)
{
    FakeLibUsb::Current().Close(dev);
    return 0;
}

int usb_set_configuration(usb_dev_handle* dev, int configuration)
{
    FakeLibUsb& fake = FakeLibUsb::Current();
    fake.calls.push_back("usb_set_configuration(" + fake.HandleName(dev) + ", " +
                         std::to_string(configuration) + ")");
    return fake.nSetConfigurationResult;
}

int usb_claim_interface(usb_dev_handle* dev, int interface)
{
    FakeLibUsb& fake = FakeLibUsb::Current();
    fake.calls.push_back("usb_claim_interface(" + fake.HandleName(dev) + ", " +
                         std::to_string(interface) + ")");
    return fake.nClaimInterfaceResult;
}

int usb_release_interface(usb_dev_handle* dev, int interface)
{
    FakeLibUsb& fake = FakeLibUsb::Current();
    fake.calls.push_back("usb_release_interface(" + fake.HandleName(dev) + ", " +
                         std::to_string(interface) + ")");
    return 0;
}

}  // extern "C"

namespace {

int BulkTransfer(const char* pszName, usb_dev_handle* dev, int ep, const char* bytes, int size,
                 int timeout)
{
    FakeLibUsb& fake = FakeLibUsb::Current();
    fake.calls.push_back(std::string(pszName) + "(" + fake.HandleName(dev) + ", " + Hex(ep) + ", " +
                         std::to_string(size) + ", " + std::to_string(timeout) + ")");
    fake.transferBuffers.push_back(bytes);
    // With kWholeTransfer the full size is reported; otherwise nBulkResult is returned as set,
    // e.g. 10 for a 64-byte request.
    return fake.nBulkResult == FakeLibUsb::kWholeTransfer ? size : fake.nBulkResult;
}

}  // namespace

extern "C" {

int usb_bulk_write(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout)
{
    return BulkTransfer("usb_bulk_write", dev, ep, bytes, size, timeout);
}

int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout)
{
    int nResult = BulkTransfer("usb_bulk_read", dev, ep, bytes, size, timeout);
    // Only the reported count is filled: a result of 10 fills the first 10 bytes with byReadFill,
    // and a zero or negative result leaves the buffer untouched.
    if (nResult > 0)
        std::memset(bytes, FakeLibUsb::Current().byReadFill, static_cast<size_t>(nResult));
    return nResult;
}

}  // extern "C"
