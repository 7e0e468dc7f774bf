// Stand-in for the Windows USB interface (kernel32, SetupAPI and WinUSB) where the system has
// no <windows.h>: the types, constants and functions that the WinUSB back end and the device
// object call, so that their code builds and is tested on Linux. Nothing in it works: whoever
// links this code outside Windows brings the functions along (the tests bring recording
// doubles). Sizes follow 32-bit Windows where the code depends on them.
#pragma once

#include <cstdint>

#define WINAPI

// The back ends test BOOL results only for zero or non-zero, and WinUSB's Read and Write hand
// theirs back unchanged as their int result.
typedef int BOOL;
#define FALSE 0
#define TRUE 1

typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef UCHAR* PUCHAR;
typedef char CHAR;
typedef uint16_t WORD;
typedef uint16_t USHORT;
// DWORD and ULONG are both 32-bit unsigned here, so the uint32_t counts and time-outs pass to
// WinUSB and back without narrowing.
typedef uint32_t DWORD;
typedef DWORD* PDWORD;
typedef uint32_t ULONG;
typedef ULONG* PULONG;
typedef void* PVOID;
typedef const char* PCSTR;
typedef const char* LPCSTR;
// Handles are plain pointers, as are HDEVINFO and WINUSB_INTERFACE_HANDLE, which lets a device
// information set and the WinUSB handle be compared with INVALID_HANDLE_VALUE.
typedef void* HANDLE;
typedef struct HWND__* HWND;

// Built from -1 through intptr_t, so every bit is set whatever the pointer width; CWinUsbDevice
// uses it as its not-open value.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Four fields of 32, 16, 16 and eight 8 bits, which is why the GUID table in WinUsbDevice.cpp is
// written with nested braces.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// kernel32

#define ERROR_INSUFFICIENT_BUFFER 122u

// These are bit flags ORed together for CreateFileA: read and write access, sharing for both, and
// opening only a file that already exists.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define OPEN_EXISTING 3u

// Declared but never defined: the code only ever passes these as null.
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED* LPOVERLAPPED;

// CheckOsVersion reads only dwMajorVersion and dwMinorVersion; dwOSVersionInfoSize tells the call
// which of the two records it was given.
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

// Starts with the same five fields and string as OSVERSIONINFOA, so one buffer can be cast to
// LPOSVERSIONINFOA and queried with either size.
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

// SetupAPI

typedef PVOID HDEVINFO;

// ORed together so that SetupDiGetClassDevsA lists only the device interfaces of devices that are
// present now.
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_DEVICEINTERFACE 0x00000010u

typedef struct _SP_DEVINFO_DATA* PSP_DEVINFO_DATA;

// cbSize must hold the record's own size before enumeration. Reserved is pointer-sized, so that
// size differs between 32-bit and 64-bit builds.
struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    uintptr_t Reserved;
};
typedef SP_DEVICE_INTERFACE_DATA* PSP_DEVICE_INTERFACE_DATA;

// On 32-bit Windows this record is byte-packed: its fixed part is 5 bytes.
#pragma pack(push, 1)
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    // Holds the size of this fixed record, not of the allocation it heads; the allocation has the
    // size that the first detail query reported.
    DWORD cbSize;
    // A one-character array that the path runs past into the rest of the malloc'ed block;
    // CreateFileA reads it as a C string.
    CHAR DevicePath[1];
};
#pragma pack(pop)
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_A* PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

// WinUSB

typedef PVOID WINUSB_INTERFACE_HANDLE;
// The out parameter of WinUsb_Initialize, through which m_hWinUsb receives the interface handle.
typedef WINUSB_INTERFACE_HANDLE* PWINUSB_INTERFACE_HANDLE;

// DEVICE_SPEED asks WinUsb_QueryDeviceInformation for the one-byte speed; PIPE_TRANSFER_TIMEOUT
// sets a pipe's time-out from a 4-byte value.
#define DEVICE_SPEED 0x01u
#define PIPE_TRANSFER_TIMEOUT 0x03u

// The back end reads only bNumEndpoints, the number of pipes that ClassifyPipes walks.
struct USB_INTERFACE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
};
typedef USB_INTERFACE_DESCRIPTOR* PUSB_INTERFACE_DESCRIPTOR;

// ClassifyPipes acts on Bulk and Interrupt and ends its walk at either of the other two types.
enum USBD_PIPE_TYPE {
    UsbdPipeTypeControl,
    UsbdPipeTypeIsochronous,
    UsbdPipeTypeBulk,
    UsbdPipeTypeInterrupt,
};

// PipeId carries the direction in bit 0x80, which ClassifyPipes tests to tell IN from OUT; the
// packet size and interval are never read.
struct WINUSB_PIPE_INFORMATION {
    USBD_PIPE_TYPE PipeType;
    UCHAR PipeId;
    USHORT MaximumPacketSize;
    UCHAR Interval;
};
typedef WINUSB_PIPE_INFORMATION* PWINUSB_PIPE_INFORMATION;

extern "C" {

// C linkage and an empty WINAPI keep these names undecorated, so a test can link its own
// definitions of them by name.
DWORD WINAPI GetLastError(void);
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                          HANDLE hTemplateFile);
BOOL WINAPI CloseHandle(HANDLE hObject);

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent,
                                     DWORD Flags);
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(
    HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
    PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
    DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

BOOL WINAPI WinUsb_Initialize(HANDLE DeviceHandle, PWINUSB_INTERFACE_HANDLE InterfaceHandle);
BOOL WINAPI WinUsb_Free(WINUSB_INTERFACE_HANDLE InterfaceHandle);
BOOL WINAPI WinUsb_QueryDeviceInformation(WINUSB_INTERFACE_HANDLE InterfaceHandle,
                                          ULONG InformationType, PULONG BufferLength,
                                          PVOID Buffer);
BOOL WINAPI WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE InterfaceHandle,
                                          UCHAR AlternateInterfaceNumber,
                                          PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor);
BOOL WINAPI WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle,
                             UCHAR AlternateInterfaceNumber, UCHAR PipeIndex,
                             PWINUSB_PIPE_INFORMATION PipeInformation);
BOOL WINAPI WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID,
                                 ULONG PolicyType, ULONG ValueLength, PVOID Value);
// LengthTransferred is both an input and an output: the back end seeds it with the caller's count
// and copies back what the call stored. Overlapped is always null, so transfers are synchronous.
BOOL WINAPI WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID,
                            PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred,
                            LPOVERLAPPED Overlapped);
BOOL WINAPI WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID,
                             PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred,
                             LPOVERLAPPED Overlapped);

}  // extern "C"
