// The device object with both back ends, each over its scripted platform: which back end it
// tries on which Windows, how a fallback to libusb sticks, and that nothing reaches a device
// while none is open.
#include "UsbDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLibUsb.h"
#include "FakeWindowsUsb.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Both fakes live for the whole test; each test builds its CUsbDevice only after scripting them,
// since construction already queries the Windows version.
class UsbDeviceTest : public ::testing::Test {
protected:
    void MakeWinUsbDevicePresent()
    {
        // One interface under kGuid, with a bulk in pipe 0x81 and a bulk out pipe 0x01.
        windows.AddInterface(kGuid, "\\\\?\\usb#vid_e6b4&pid_0012#1");
        windows.pipes = {Pipe(UsbdPipeTypeBulk, 0x81), Pipe(UsbdPipeTypeBulk, 0x01)};
    }

    void MakeLibUsbDevicePresent() { libusb.AddDevice(pBus, 0xE6B4, kProduct); }

    void ForgetCalls()
    {
        windows.ForgetCalls();
        libusb.ForgetCalls();
    }

    // SetupDiGetClassDevsA is the first call of every WinUSB open, so any such line shows WinUSB
    // was tried.
    bool WinUsbTried() const { return !windows.CallsOf("SetupDiGetClassDevsA").empty(); }

    // The count is set to kUntouched first, so a read that never stores a count is seen.
    int ReadOnce(CUsbDevice& device, uint32_t* pdwCount)
    {
        uint8_t buffer[64] = {};
        *pdwCount = kUntouched;
        return device.Read(buffer, sizeof buffer, pdwCount, kTimeoutMs);
    }

    FakeWindowsUsb windows;
    FakeLibUsb libusb;
    struct usb_bus* pBus = libusb.AddBus();
};

// bExtendedRecordFilled and bPlainRecordFilled are GetVersionExA's results when asked with the
// size of OSVERSIONINFOEXA (logged as 156) and of OSVERSIONINFOA (148); versionQueries is what
// construction alone must log.
struct WindowsVersion {
    const char* pszName;
    BOOL bExtendedRecordFilled;
    BOOL bPlainRecordFilled;
    DWORD dwMajor;
    DWORD dwMinor;
    std::vector<std::string> versionQueries;
    bool bWinUsbTried;
};

class UsbDeviceVersionTest : public UsbDeviceTest,
                             public ::testing::WithParamInterface<WindowsVersion> {};

TEST_P(UsbDeviceVersionTest, TriesWinUsbFirstOnlyFromWindowsXpOn)
{
    const WindowsVersion& version = GetParam();
    windows.bVersionExResult = version.bExtendedRecordFilled;
    windows.bVersionResult = version.bPlainRecordFilled;
    windows.dwMajorVersion = version.dwMajor;
    windows.dwMinorVersion = version.dwMinor;
    MakeLibUsbDevicePresent();

    CUsbDevice device;
    // The plain query is asked only when the extended one fails.
    EXPECT_EQ(windows.calls, version.versionQueries);

    windows.ForgetCalls();
    // Only a libusb device is present, so Open succeeds on every row; the rows differ in whether
    // WinUSB was looked for first.
    EXPECT_EQ(device.Open(kProduct), 1) << "the device on libusb-win32 was not opened";
    EXPECT_EQ(WinUsbTried(), version.bWinUsbTried);
    device.Close();
}

const std::vector<std::string> kExtendedQuery = {"GetVersionExA(156)"};
const std::vector<std::string> kBothQueries = {"GetVersionExA(156)", "GetVersionExA(148)"};

// Version 5.1 and above tries WinUSB and 5.0 and below does not, whichever record gave the
// version; when neither query succeeds WinUSB is tried.
INSTANTIATE_TEST_SUITE_P(
    Systems, UsbDeviceVersionTest,
    ::testing::Values(
        WindowsVersion{"WindowsNt4", TRUE, TRUE, 4, 0, kExtendedQuery, false},
        WindowsVersion{"Windows2000", TRUE, TRUE, 5, 0, kExtendedQuery, false},
        WindowsVersion{"WindowsXp", TRUE, TRUE, 5, 1, kExtendedQuery, true},
        WindowsVersion{"WindowsServer2003", TRUE, TRUE, 5, 2, kExtendedQuery, true},
        WindowsVersion{"Windows7", TRUE, TRUE, 6, 1, kExtendedQuery, true},
        WindowsVersion{"Windows10", TRUE, TRUE, 10, 0, kExtendedQuery, true},
        WindowsVersion{"OnlyPlainRecordWindows2000", FALSE, TRUE, 5, 0, kBothQueries, false},
        WindowsVersion{"OnlyPlainRecordWindowsXp", FALSE, TRUE, 5, 1, kBothQueries, true},
        WindowsVersion{"VersionUnreadable", FALSE, FALSE, 0, 0, kBothQueries, true}),
    RowName());

TEST_F(UsbDeviceTest, OnWindows2000AWinUsbDeviceIsNeverLookedFor)
{
    windows.dwMajorVersion = 5;
    windows.dwMinorVersion = 0;
    MakeWinUsbDevicePresent();
    CUsbDevice device;
    ForgetCalls();

    EXPECT_EQ(device.Open(kProduct), 0);
    // The construction's version queries were cleared, so an empty Windows log shows the open
    // skipped SetupAPI altogether although a WinUSB interface is present; with no libusb device
    // the open gives 0.
    EXPECT_THAT(windows.calls, IsEmpty());
    EXPECT_THAT(libusb.calls, Not(IsEmpty()));
}

TEST_F(UsbDeviceTest, WinUsbServesTheDeviceWhenItOpensIt)
{
    MakeWinUsbDevicePresent();
    MakeLibUsbDevicePresent();
    CUsbDevice device;
    ForgetCalls();

    EXPECT_EQ(device.Open(kProduct), 1);
    EXPECT_THAT(libusb.calls, IsEmpty()) << "libusb was tried although WinUSB had the device";

    uint32_t dwCount = 0;
    // The fake's read stores the whole 64 bytes by default.
    EXPECT_NE(ReadOnce(device, &dwCount), 0);
    EXPECT_EQ(dwCount, 64u);
    EXPECT_EQ(windows.CallsOf("WinUsb_ReadPipe").size(), 1u);

    device.Close();
    // Close leaves no file or WinUSB handle held, and libusb was never touched.
    EXPECT_THAT(windows.Held(), IsEmpty());
    EXPECT_THAT(libusb.calls, IsEmpty());

    // Open, close, open, close: each open finds the device again, each close leaves nothing.
    EXPECT_EQ(device.Open(kProduct), 1);
    device.Close();
    EXPECT_THAT(windows.Held(), IsEmpty());
    EXPECT_THAT(libusb.calls, IsEmpty());
}

TEST_F(UsbDeviceTest, AfterLibUsbOpenedTheDeviceWinUsbIsNotTriedAgain)
{
    MakeLibUsbDevicePresent();
    CUsbDevice device;
    ForgetCalls();

    EXPECT_EQ(device.Open(kProduct), 1);
    // Only libusb has the device, so WinUSB is tried first and must hand back everything it took.
    EXPECT_TRUE(WinUsbTried());
    EXPECT_THAT(windows.Held(), IsEmpty());

    libusb.ForgetCalls();
    uint32_t dwCount = 0;
    EXPECT_EQ(ReadOnce(device, &dwCount), 1);
    EXPECT_THAT(libusb.calls, ElementsAre("usb_bulk_read(h1, 0x82, 64, 5000)"));
    device.Close();
    EXPECT_EQ(libusb.OpenHandles(), 0);

    // The device could now be reached through WinUSB too; libusb keeps it.
    MakeWinUsbDevicePresent();
    ForgetCalls();
    // Once libusb has opened the device, later opens go straight to libusb, across Close.
    EXPECT_EQ(device.Open(kProduct), 1);
    EXPECT_THAT(windows.calls, IsEmpty()) << "WinUSB was tried again after libusb had the device";
    EXPECT_EQ(libusb.OpenHandles(), 1);
    device.Close();
    EXPECT_EQ(libusb.OpenHandles(), 0);
}

TEST_F(UsbDeviceTest, AFailedOpenKeepsTryingWinUsbFirst)
{
    CUsbDevice device;
    ForgetCalls();

    EXPECT_EQ(device.Open(kProduct), 0);
    EXPECT_TRUE(WinUsbTried());
    ForgetCalls();
    // A failed open gives the device to no back end, so Close has nothing to release.
    device.Close();
    EXPECT_THAT(windows.calls, IsEmpty());
    EXPECT_THAT(libusb.calls, IsEmpty());

    // Still no device: both are tried again, WinUSB first.
    EXPECT_EQ(device.Open(kProduct), 0);
    ASSERT_FALSE(windows.calls.empty());
    EXPECT_THAT(libusb.calls, Not(IsEmpty()));

    // Now present on WinUSB: the failed opens did not hand the device to libusb.
    MakeWinUsbDevicePresent();
    MakeLibUsbDevicePresent();
    ForgetCalls();
    // The failed opens never switched to libusb, so WinUSB takes the device now.
    EXPECT_EQ(device.Open(kProduct), 1);
    EXPECT_THAT(libusb.calls, IsEmpty());
    device.Close();
}

enum class Moment { BeforeOpen, AfterFailedOpen, AfterClose };

class UsbDeviceClosedTest : public UsbDeviceTest,
                            public ::testing::WithParamInterface<Moment> {};

TEST_P(UsbDeviceClosedTest, ReadWriteAndCloseReachNoDevice)
{
    MakeLibUsbDevicePresent();
    // A negative claim result makes the libusb open fail; no WinUSB interface was added, so that
    // back end fails too.
    if (GetParam() == Moment::AfterFailedOpen)
        libusb.nClaimInterfaceResult = -16;
    CUsbDevice device;
    if (GetParam() == Moment::AfterFailedOpen) {
        ASSERT_EQ(device.Open(kProduct), 0);
    }
    if (GetParam() == Moment::AfterClose) {
        ASSERT_EQ(device.Open(kProduct), 1);
        device.Close();
    }
    // Whatever the setup logged is cleared; from here reads, writes and two Closes must reach
    // neither fake.
    ForgetCalls();

    ExpectNothingMoved(device);
    device.Close();
    device.Close();
    EXPECT_THAT(windows.calls, IsEmpty());
    EXPECT_THAT(libusb.calls, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Moments, UsbDeviceClosedTest,
                         ::testing::Values(Moment::BeforeOpen, Moment::AfterFailedOpen,
                                           Moment::AfterClose),
                         [](const ::testing::TestParamInfo<Moment>& row) {
                             switch (row.param) {
                             case Moment::BeforeOpen: return "BeforeOpen";
                             case Moment::AfterFailedOpen: return "AfterFailedOpen";
                             case Moment::AfterClose: return "AfterClose";
                             }
                             return "Unknown";
                         });

}  // namespace
