#include "LibUsbDevice.h"

#include <algorithm>
#include <climits>

#include "LibUsbApi.h"

namespace {

constexpr uint16_t kVendorId = 0xE6B4;
constexpr int kConfiguration = 1;
constexpr int kInterface = 0;
constexpr int kEndpointOut = 0x01;
constexpr int kEndpointIn = 0x82;

// libusb counts bytes and milliseconds in int.
constexpr uint32_t kMostForLibUsb = static_cast<uint32_t>(INT_MAX);

// A longer time-out than libusb can take is still a very long one, never a negative one.
int LibUsbTimeout(uint32_t dwTimeoutMs)
{
    return static_cast<int>(std::min(dwTimeoutMs, kMostForLibUsb));
}

// libusb gives the bytes moved, or a negative error, a time-out included.
int TransferResult(int nResult, uint32_t* pdwTransferred)
{
    if (nResult < 0) {
        *pdwTransferred = 0;
        return 0;
    }
    *pdwTransferred = static_cast<uint32_t>(nResult);
    return 1;
}

}  // namespace

int CLibUsbDevice::Open(uint16_t wProductId)
{
    m_hDev = nullptr;

    // Their results say nothing that the scan below would not find out.
    usb_init();
    usb_find_busses();
    usb_find_devices();

    // The scan goes on past a match, so the last matching device is the one kept.
    for (struct usb_bus* pBus = usb_get_busses(); pBus != nullptr; pBus = pBus->next) {
        for (struct usb_device* pDev = pBus->devices; pDev != nullptr; pDev = pDev->next) {
            if (pDev->descriptor.idVendor != kVendorId || pDev->descriptor.idProduct != wProductId)
                continue;
            if (m_hDev != nullptr)
                usb_close(m_hDev);
            m_hDev = usb_open(pDev);
        }
    }
    if (m_hDev == nullptr)
        return 0;

    if (usb_set_configuration(m_hDev, kConfiguration) < 0 ||
        usb_claim_interface(m_hDev, kInterface) < 0) {
        usb_close(m_hDev);
        m_hDev = nullptr;
        return 0;
    }
    return 1;
}

int CLibUsbDevice::Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                        uint32_t dwTimeoutMs)
{
    if (m_hDev == nullptr || dwLength > kMostForLibUsb) {
        *pdwTransferred = 0;
        return 0;
    }
    return TransferResult(usb_bulk_read(m_hDev, kEndpointIn, reinterpret_cast<char*>(pBuffer),
                                        static_cast<int>(dwLength), LibUsbTimeout(dwTimeoutMs)),
                          pdwTransferred);
}

int CLibUsbDevice::Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                         uint32_t dwTimeoutMs)
{
    if (m_hDev == nullptr || dwLength > kMostForLibUsb) {
        *pdwTransferred = 0;
        return 0;
    }
    return TransferResult(usb_bulk_write(m_hDev, kEndpointOut,
                                         reinterpret_cast<const char*>(pBuffer),
                                         static_cast<int>(dwLength), LibUsbTimeout(dwTimeoutMs)),
                          pdwTransferred);
}

int CLibUsbDevice::Close()
{
    if (m_hDev == nullptr)
        return 0;
    usb_release_interface(m_hDev, kInterface);
    usb_close(m_hDev);
    m_hDev = nullptr;
    return 0;
}
