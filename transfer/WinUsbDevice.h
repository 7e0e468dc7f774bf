// CWinUsbDevice: the back end that reaches the device through WinUSB.
//
// The caller's product id picks a device-interface GUID from a fixed table; SetupAPI gives
// the first present interface of that GUID, whose device path is opened as a file and bound to
// WinUSB. The interface's pipes are sorted into bulk IN, bulk OUT and interrupt. Transfers are
// synchronous pipe transfers whose time-out is set on the pipe before each one. A handle that
// is not open holds INVALID_HANDLE_VALUE.
#pragma once

#include <cstdint>

#include "WindowsApi.h"

class CWinUsbDevice {
public:
    CWinUsbDevice() = default;

    // Releases nothing: the device object closes the device only through Close.
    ~CWinUsbDevice() = default;

    CWinUsbDevice(const CWinUsbDevice&) = delete;
    CWinUsbDevice& operator=(const CWinUsbDevice&) = delete;

    // Opens the first present interface of the GUID that wProductId selects and classifies its
    // pipes. Open also when the interface has no bulk pipe: a transfer in a missing direction
    // then uses the pipe id left from before. A product id that no table row holds (0
    // included) fails without a platform call. A failure releases every set and handle taken on
    // the way, the WinUSB handle before its file.
    int Open(uint16_t wProductId);

    // The WinUSB side of the contract in Ferrolink.h: the result is WinUSB's, and the count is
    // what WinUSB stored, after a failed transfer too. The pipe's time-out is set to dwTimeoutMs
    // before the transfer, whatever that setting gives. With nothing open no platform call is
    // made.
    int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred, uint32_t dwTimeoutMs);
    int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
              uint32_t dwTimeoutMs);

    // Frees the WinUSB handle, then closes the file under it; each only when held. The speed and
    // the pipe ids keep their values. Returns 0.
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
