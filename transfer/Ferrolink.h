/* Ferrolink: the bulk-USB transfer library of KX905 devices.
 *
 * One device per process. The caller opens it by its 16-bit USB product id, moves bytes over
 * its bulk OUT and bulk IN endpoints with a time-out, and closes it again. The order a caller
 * keeps:
 *   1. OpenDevice once;
 *   2. Read and Write, any number of times and in any order, only after OpenDevice returned 1;
 *   3. Close once after every OpenDevice, whether it succeeded or not. OpenDevice may then be
 *      called again.
 * Calling OpenDevice again while a device is open is outside this contract.
 *
 * The device is reached through one of two back ends, chosen when it is opened. On Windows XP
 * and later WinUSB is tried first and libusb-win32 second; once libusb-win32 has opened the
 * device, every later OpenDevice of the process goes to libusb-win32 alone. Older Windows, and
 * Linux, have only the libusb back end (libusb-0.1). The back ends differ only where the
 * functions below say so.
 *
 * Buffers and counts always belong to the caller: the library only fills or sends the caller's
 * bytes and writes the caller's count. The library reports only through its results and those
 * counts: it shows no message, writes no log, keeps no error code and throws nothing.
 *
 * Threads: there is no lock. None of the four functions, Read and Write included, is safe to
 * call while another call of the library runs on another thread; make every call from one
 * thread at a time.
 *
 * Unloading the library does not close the device: close it first.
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

/* Opens the KX905 with this USB product id. Through WinUSB: the first present device interface
 * of the GUID that the product id selects (0x11 to 0x17 have one). Through libusb: the device
 * of vendor id 0xE6B4 and this product id, with configuration 1 set and interface 0 claimed.
 * Returns 1 when a back end opened the device, 0 when none did: no such device, a device that
 * refuses its configuration or interface, a failing system call. The causes are not told
 * apart, and after 0 nothing is held. */
FERROLINK_API int OpenDevice(uint16_t wProductId);

/* One bulk IN transfer of up to dwLength bytes into pBuffer, which holds at least dwLength
 * bytes, given up after dwTimeoutMs milliseconds. A transfer is never split, joined or
 * retried.
 *   Success: nonzero (1 through libusb); *pdwTransferred = the bytes moved, 0 or more, fewer
 *   than dwLength when the device gave fewer.
 *   Failure, a time-out included: 0; *pdwTransferred = 0 through libusb, and what WinUSB
 *   stored through WinUSB.
 *   No device open: 0; *pdwTransferred = 0; nothing reaches the device.
 * A caller that tests only the count takes 0 as failure; one that must tell a failed WinUSB
 * transfer apart tests the result. Through libusb a time-out above INT_MAX milliseconds counts
 * as INT_MAX, and a dwLength above INT_MAX fails like a failed transfer. pdwTransferred must
 * point to a writable count: it is not tested for null. */
FERROLINK_API int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                       uint32_t dwTimeoutMs);

/* One bulk OUT transfer of the dwLength bytes in pBuffer, which are only read: results, counts
 * and limits as for Read. */
FERROLINK_API int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                        uint32_t dwTimeoutMs);

/* Releases the open device, whichever back end holds it, so that nothing is open. Does nothing
 * when nothing is: before any OpenDevice, after a failed one, after another Close. The result
 * carries no meaning; callers ignore it. */
FERROLINK_API int Close(void);

#ifdef __cplusplus
}
#endif

#endif /* FERROLINK_H */
