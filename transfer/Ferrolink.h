/* Ferrolink: the bulk-USB transfer library of KX905 devices.
 *
 * One device per process. The caller opens it by its 16-bit USB product id, moves bytes over
 * its bulk OUT and bulk IN endpoints with a time-out, and closes it again:
 *   1. OpenDevice once;
 *   2. Read and Write, any number of times, only after OpenDevice returned 1;
 *   3. Close once after every OpenDevice, whether it succeeded or not.
 * No call is safe from two threads at once. Buffers and counts always belong to the caller.
 * Each function goes unchanged to the library's one device; what each gives back is written
 * once, in UsbDevice.h.
 *
 * The tool does not link against this library: it loads it by file name (libFerrolink.so,
 * Ferrolink.dll on Windows) and binds these four names at every download.
 */
#ifndef FERROLINK_H
#define FERROLINK_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(FERROLINK_BUILD)
#    define FERROLINK_API __declspec(dllexport)
#  else
#    define FERROLINK_API __declspec(dllimport)
#  endif
#else
#  define FERROLINK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the device with this product id is open, 0 when not. */
FERROLINK_API int OpenDevice(uint16_t wProductId);

/* One bulk IN transfer into pBuffer; nonzero on success, the bytes moved in *pdwTransferred. */
FERROLINK_API int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                       uint32_t dwTimeoutMs);

/* One bulk OUT transfer from pBuffer; nonzero on success, the bytes moved in *pdwTransferred. */
FERROLINK_API int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                        uint32_t dwTimeoutMs);

/* Releases the open device, if any. */
FERROLINK_API int Close(void);

#ifdef __cplusplus
}
#endif

#endif /* FERROLINK_H */
