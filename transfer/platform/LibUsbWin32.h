// Our declarations of the part of libusb-win32 (libusb0.dll, the libusb-0.1 interface on
// Windows) that the libusb back end calls: the eleven functions and the bus, device and
// device-descriptor records they hand out. No libusb-win32 package exists for the cross build;
// the import library comes from libusb0.def beside this file.
//
// libusb0.dll exports these functions undecorated with the C calling convention. It lays out
// its bus and device records with 512-character path buffers; the back end reads only the
// links and the device descriptor, whose offsets are checked below.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define LIBUSB_PATH_MAX 512

struct usb_device_descriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t bcdUSB;
    uint8_t bDeviceClass;
    uint8_t bDeviceSubClass;
    uint8_t bDeviceProtocol;
    uint8_t bMaxPacketSize0;
    uint16_t idVendor;
    uint16_t idProduct;
    uint16_t bcdDevice;
    uint8_t iManufacturer;
    uint8_t iProduct;
    uint8_t iSerialNumber;
    uint8_t bNumConfigurations;
};

struct usb_bus;
struct usb_config_descriptor;

struct usb_device {
    struct usb_device* next;
    struct usb_device* prev;
    char filename[LIBUSB_PATH_MAX];
    struct usb_bus* bus;
    struct usb_device_descriptor descriptor;
    struct usb_config_descriptor* config;
    void* dev;
    unsigned char devnum;
    unsigned char num_children;
    struct usb_device** children;
};

struct usb_bus {
    struct usb_bus* next;
    struct usb_bus* prev;
    char dirname[LIBUSB_PATH_MAX];
    struct usb_device* devices;
    unsigned long location;
    struct usb_device* root_dev;
};

struct usb_dev_handle;
typedef struct usb_dev_handle usb_dev_handle;

void usb_init(void);
int usb_find_busses(void);
int usb_find_devices(void);
struct usb_bus* usb_get_busses(void);

usb_dev_handle* usb_open(struct usb_device* dev);
int usb_close(usb_dev_handle* dev);
int usb_set_configuration(usb_dev_handle* dev, int configuration);
int usb_claim_interface(usb_dev_handle* dev, int interface);
int usb_release_interface(usb_dev_handle* dev, int interface);

// The library only reads the bytes of a write.
int usb_bulk_write(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout);
int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout);

}  // extern "C"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(struct usb_device_descriptor) == 18, "device descriptor as the device sends it");
static_assert(offsetof(struct usb_bus, devices) == 520, "libusb0.dll's bus record");
static_assert(offsetof(struct usb_device, descriptor) == 524, "libusb0.dll's device record");
#endif
