// The libusb-0.1 interface: on Windows libusb-win32's libusb0.dll, whose declarations we keep
// ourselves (no libusb-win32 package exists for the cross build), elsewhere the system's.
#pragma once

#ifdef _WIN32
#  include "platform/LibUsbWin32.h"
#else
#  include <usb.h>
#endif
