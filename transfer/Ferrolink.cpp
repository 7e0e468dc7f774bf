// The four exports, each forwarding to the library's one device.
#include "Ferrolink.h"

#include "UsbDevice.h"

#ifdef _WIN32
#  include <windows.h>
#endif

CUsbDevice theDevice;

extern "C" {

int OpenDevice(uint16_t wProductId)
{
    return theDevice.Open(wProductId);
}

int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred, uint32_t dwTimeoutMs)
{
    return theDevice.Read(pBuffer, dwLength, pdwTransferred, dwTimeoutMs);
}

int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
          uint32_t dwTimeoutMs)
{
    return theDevice.Write(pBuffer, dwLength, pdwTransferred, dwTimeoutMs);
}

int Close(void)
{
    return theDevice.Close();
}

}  // extern "C"

#ifdef _WIN32

// theDevice is built by static initialisation before the attach arrives and needs nothing per
// thread, so every notification is simply accepted.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved)
{
    (void)hInstance;
    (void)dwReason;
    (void)pReserved;
    return TRUE;
}

#endif
