// CWinUsbDevice: the back end that reaches the device through WinUSB.
//
// The caller's product id picks a device-interface GUID from g_interfaceGuids; SetupAPI gives
// the first present interface of that GUID, whose device path is opened as a file and bound to
// WinUSB. The interface's pipes are sorted into bulk IN, bulk OUT and interrupt. Transfers are
// synchronous pipe transfers whose time-out is set on the pipe before each one. A handle that
// is not open holds INVALID_HANDLE_VALUE.
#pragma once

#include <cstdint>

#include "WindowsApi.h"

// One row of the table that maps a USB product id to the device-interface class GUID under
// which a device with that product id is found. A row whose wKey is 0 ends the table.
struct INTERFACE_GUID_ENTRY {
    WORD wKey;
    GUID guid;
};

class CWinUsbDevice {
public:
    CWinUsbDevice() = default;

    // Releases nothing: the device object closes the device only through Close.
    ~CWinUsbDevice() = default;

    CWinUsbDevice(const CWinUsbDevice&) = delete;
    CWinUsbDevice& operator=(const CWinUsbDevice&) = delete;

    // Opens the first present interface of the GUID that wProductId selects and classifies its
    // pipes. Returns 1 when open, also when the interface has no bulk pipe (a transfer in a
    // missing direction then uses the pipe id left from before). Returns 0 when no table row
    // holds wProductId (0 included; no platform call is made then), or when SetupAPI finds no
    // interface, or its path, the file, the WinUSB binding or a query fails; every set and
    // handle taken on the way is released then, the WinUSB handle before its file.
    int Open(uint16_t wProductId);

    // Sets the pipe's transfer time-out to dwTimeoutMs, whatever that gives, then makes one
    // synchronous transfer of dwLength bytes, never split or joined. Returns nonzero when WinUSB
    // reports success, 0 when it reports failure or a time-out; *pdwTransferred holds what
    // WinUSB stored either way. Returns 0 with *pdwTransferred 0, calling nothing, when not open.
    int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred, uint32_t dwTimeoutMs);
    int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
              uint32_t dwTimeoutMs);

    // Frees the WinUSB handle, then closes the file under it; each only when held. The speed and
    // the pipe ids keep their values. Always returns 0.
    int Close();

private:
    void ClassifyPipes(UCHAR byPipeCount);

    WINUSB_INTERFACE_HANDLE m_hWinUsb = INVALID_HANDLE_VALUE;
    UCHAR m_bySpeed = 0;           // as WinUSB reported it at the last open; nothing reads it
    UCHAR m_byPipeIn = 0;
    UCHAR m_byPipeOut = 0;
    UCHAR m_byPipeInterrupt = 0;   // nothing reads it
    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
};

// Opens the device path of one interface of a device information set as a synchronous file,
// shared for reading and writing. Returns the file handle, or INVALID_HANDLE_VALUE when the
// path cannot be learned or the file cannot be opened.
HANDLE OpenDeviceInterface(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData);
