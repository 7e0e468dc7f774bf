// The WinUSB back end against a scripted SetupAPI and WinUSB: which interface it opens, how it
// sorts the pipes, what it releases when a step fails, and how each transfer is made.
#include "WinUsbDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeWindowsUsb.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The paths are only text to the back end: the fake hands them back from the detail query, and
// they must reach CreateFileA unchanged.
const std::string kPath = "\\\\?\\usb#vid_e6b4&pid_0012#1#{82e638d8-edd9-4627-ae56-f4909d5c066c}";
const std::string kOtherPath =
    "\\\\?\\usb#vid_e6b4&pid_0012#2#{82e638d8-edd9-4627-ae56-f4909d5c066c}";

// The detail record with the path: 4 bytes of size field, the path and its terminating zero.
std::string DetailSize(const std::string& strPath)
{
    // E.g. kPath is 66 characters, so its detail record is 4 + 66 + 1 = 71 bytes and the size text
    // is "71".
    return std::to_string(4 + strPath.size() + 1);
}

// Every call of an open that succeeds on the first interface, up to the pipe queries.
std::vector<std::string> OpenCalls(const std::string& strPath = kPath)
{
    // The device information set is destroyed as soon as the file is open, before
    // WinUsb_Initialize, so a successful open holds no set; only the interface at index 0 is
    // enumerated, and the first detail query asks for the size with no buffer.
    return {
        "SetupDiGetClassDevsA(" + kGuid + ", null, null, 0x12)",
        "SetupDiEnumDeviceInterfaces(set1, null, " + kGuid + ", 0)",
        "SetupDiGetDeviceInterfaceDetailA(set1, null, 0, null)",
        "SetupDiGetDeviceInterfaceDetailA(set1, cbSize 5, " + DetailSize(strPath) + ", null)",
        "CreateFileA(" + strPath + ", 0xc0000000, 0x3, null, 3, 0x0, null)",
        "SetupDiDestroyDeviceInfoList(set1)",
        "WinUsb_Initialize(file1)",
        "WinUsb_QueryDeviceInformation(winusb1, 1, 1)",
        "WinUsb_QueryInterfaceSettings(winusb1, 0)",
    };
}

class WinUsbDeviceTest : public ::testing::Test {
protected:
    // Every test of this fixture starts with one interface at kPath holding a bulk in pipe 0x81
    // and a bulk out pipe 0x01.
    WinUsbDeviceTest()
    {
        windows.AddInterface(kGuid, kPath);
        windows.pipes = {Pipe(UsbdPipeTypeBulk, 0x81), Pipe(UsbdPipeTypeBulk, 0x01)};
    }

    void OpenDevice()
    {
        // A fatal assertion here leaves only this helper, not the calling test.
        ASSERT_EQ(device.Open(kProduct), 1) << "the KX905 on the bus could not be opened";
        windows.ForgetCalls();
    }

    // With nothing open, transfers give nothing and reach no device.
    void ExpectTransfersRefused()
    {
        ExpectNothingMoved(device);
        EXPECT_THAT(windows.calls, IsEmpty()) << "a transfer reached WinUSB with no device open";
    }

    FakeWindowsUsb windows;
    CWinUsbDevice device;
};

// The product ids are given as int literals and converted to uint16_t; with no name generator the
// cases are numbered 0 to 4.
class WinUsbDeviceUnknownProductTest : public WinUsbDeviceTest,
                                       public ::testing::WithParamInterface<uint16_t> {};

TEST_P(WinUsbDeviceUnknownProductTest, FailsBeforeAnyPlatformCall)
{
    EXPECT_EQ(device.Open(GetParam()), 0);
    // The GUID lookup comes before SetupDiGetClassDevsA, so an unknown product costs no platform
    // call.
    EXPECT_THAT(windows.calls, IsEmpty()) << "SetupAPI was asked about a product without a GUID";
    ExpectTransfersRefused();
}

// 0 ends the table, so it never matches; the others hold no row.
INSTANTIATE_TEST_SUITE_P(Products, WinUsbDeviceUnknownProductTest,
                         ::testing::Values(0x0000, 0x0010, 0x0018, 0x0112, 0xFFFF));

struct GuidRow {
    uint16_t wProduct;
    const char* pszGuid;
};

class WinUsbDeviceGuidTest : public WinUsbDeviceTest,
                             public ::testing::WithParamInterface<GuidRow> {};

TEST_P(WinUsbDeviceGuidTest, LooksTheProductUpUnderItsInterfaceGuid)
{
    // An interface under the row's GUID lets the open succeed; for 0x12 it comes after the
    // fixture's own, so kPath is still the one opened.
    windows.AddInterface(GetParam().pszGuid, "\\\\?\\usb#device");

    EXPECT_EQ(device.Open(GetParam().wProduct), 1);
    ASSERT_FALSE(windows.calls.empty());
    // Only the first call is checked: the set is made for the row's GUID.
    EXPECT_EQ(windows.calls[0],
              "SetupDiGetClassDevsA(" + std::string(GetParam().pszGuid) + ", null, null, 0x12)");
    device.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WinUsbDeviceGuidTest,
    ::testing::Values(GuidRow{0x11, "{B35924D6-3E16-4A9E-9782-5524A4B79BAC}"},
                      GuidRow{0x12, "{82E638D8-EDD9-4627-AE56-F4909D5C066C}"},
                      GuidRow{0x13, "{28861AD3-F890-4908-94F9-E62D852932C8}"},
                      GuidRow{0x14, "{43C8AE11-DC07-47CA-8301-DDC0282B7E0C}"},
                      GuidRow{0x15, "{5894DD43-73A4-4385-B363-0C591CAE4297}"},
                      GuidRow{0x16, "{6AA0659D-4C31-4680-B71B-817A4FDF3949}"},
                      GuidRow{0x17, "{7665EEE0-F3AA-4B8C-BD2C-FDAFBAFCE30F}"}));

TEST_F(WinUsbDeviceTest, OpensTheInterfaceAndKeepsOnlyItsFileAndWinUsbHandle)
{
    EXPECT_EQ(device.Open(kProduct), 1);

    std::vector<std::string> expected = OpenCalls();
    expected.push_back("WinUsb_QueryPipe(winusb1, 0, 0)");
    expected.push_back("WinUsb_QueryPipe(winusb1, 0, 1)");
    EXPECT_EQ(windows.calls, expected);
    // set1 is not held: the open keeps the file and the WinUSB handle only. The pipe queries name
    // alternate setting 0 and pipe indexes 0 and 1, one for each pipe listed.
    EXPECT_THAT(windows.Held(), ElementsAre("file1", "winusb1"));
}

TEST_F(WinUsbDeviceTest, OfTwoPresentDevicesOpensTheFirstInterfaceOnly)
{
    // The second interface, at index 1, is never enumerated, so kOtherPath never reaches
    // CreateFileA.
    windows.AddInterface(kGuid, kOtherPath);

    EXPECT_EQ(device.Open(kProduct), 1);
    EXPECT_THAT(windows.CallsOf("SetupDiEnumDeviceInterfaces"),
                ElementsAre("SetupDiEnumDeviceInterfaces(set1, null, " + kGuid + ", 0)"));
    EXPECT_THAT(windows.CallsOf("CreateFileA"),
                ElementsAre("CreateFileA(" + kPath + ", 0xc0000000, 0x3, null, 3, 0x0, null)"));
}

// pszReadPipe and pszWritePipe are the pipe ids the transfers must use; "0x00" means no bulk pipe
// of that direction was kept and the transfer still goes to pipe 0x00.
struct PipeLayout {
    const char* pszName;
    std::vector<WINUSB_PIPE_INFORMATION> pipes;
    int nQueryPipeFailsAt;
    const char* pszReadPipe;   // as the transfer's record shows it
    const char* pszWritePipe;
    size_t nQueries;           // pipes looked at before the walk ended
};

class WinUsbDevicePipeTest : public WinUsbDeviceTest,
                             public ::testing::WithParamInterface<PipeLayout> {};

TEST_P(WinUsbDevicePipeTest, ReadsAndWritesOnTheBulkPipesFound)
{
    windows.pipes = GetParam().pipes;
    windows.nQueryPipeFailsAt = GetParam().nQueryPipeFailsAt;

    // Which pipes exist does not decide the open.
    ASSERT_EQ(device.Open(kProduct), 1) << "an interface without usable bulk pipes must still open";
    EXPECT_EQ(windows.CallsOf("WinUsb_QueryPipe").size(), GetParam().nQueries);

    windows.ForgetCalls();
    uint8_t buffer[64] = {};
    uint32_t dwCount = 0;
    // The results are ignored; only the pipe ids in the log are checked.
    device.Read(buffer, sizeof buffer, &dwCount, kTimeoutMs);
    device.Write(buffer, sizeof buffer, &dwCount, kTimeoutMs);
    EXPECT_THAT(windows.CallsOf("WinUsb_ReadPipe"),
                ElementsAre("WinUsb_ReadPipe(winusb1, " + std::string(GetParam().pszReadPipe) +
                            ", 64, null)"));
    EXPECT_THAT(windows.CallsOf("WinUsb_WritePipe"),
                ElementsAre("WinUsb_WritePipe(winusb1, " + std::string(GetParam().pszWritePipe) +
                            ", 64, null)"));
}

// A later bulk in pipe replaces an earlier one; an interrupt pipe is skipped and the walk goes on,
// while an isochronous or control pipe stops it, as does a failed query, which still counts in
// nQueries. E.g. FailedQueryEndsTheWalk queries indexes 0 and 1, keeps 0x81 and never sees 0x02.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, WinUsbDevicePipeTest,
    ::testing::Values(
        PipeLayout{"BulkInAndOut",
                   {Pipe(UsbdPipeTypeBulk, 0x81), Pipe(UsbdPipeTypeBulk, 0x02)}, -1,
                   "0x81", "0x02", 2},
        PipeLayout{"LastBulkInWins",
                   {Pipe(UsbdPipeTypeBulk, 0x81), Pipe(UsbdPipeTypeBulk, 0x02),
                    Pipe(UsbdPipeTypeBulk, 0x83)}, -1, "0x83", "0x02", 3},
        PipeLayout{"InterruptPipeIsNeitherBulkPipe",
                   {Pipe(UsbdPipeTypeBulk, 0x81), Pipe(UsbdPipeTypeInterrupt, 0x83),
                    Pipe(UsbdPipeTypeBulk, 0x02)}, -1, "0x81", "0x02", 3},
        PipeLayout{"IsochronousPipeEndsTheWalk",
                   {Pipe(UsbdPipeTypeIsochronous, 0x84), Pipe(UsbdPipeTypeBulk, 0x81),
                    Pipe(UsbdPipeTypeBulk, 0x02)}, -1, "0x00", "0x00", 1},
        PipeLayout{"ControlPipeEndsTheWalk",
                   {Pipe(UsbdPipeTypeBulk, 0x81), Pipe(UsbdPipeTypeControl, 0x00),
                    Pipe(UsbdPipeTypeBulk, 0x02)}, -1, "0x81", "0x00", 2},
        PipeLayout{"FailedQueryEndsTheWalk",
                   {Pipe(UsbdPipeTypeBulk, 0x81), Pipe(UsbdPipeTypeBulk, 0x02),
                    Pipe(UsbdPipeTypeBulk, 0x03)}, 1, "0x81", "0x00", 2},
        PipeLayout{"NoPipes", {}, -1, "0x00", "0x00", 0}),
    RowName());

struct FailedStep {
    const char* pszName;
    FakeWindowsUsb::Fail fail;
    bool bInterfacePresent;
    size_t nOpenCallsMade;                 // how far the open got, in OpenCalls()
    std::vector<std::string> releases;     // what it released after that, in order
};

// Unlike WinUsbDeviceTest this fixture adds no interface, so a row can leave it out.
class WinUsbDeviceFailedOpenTest : public ::testing::TestWithParam<FailedStep> {
protected:
    FakeWindowsUsb windows;
    CWinUsbDevice device;
};

TEST_P(WinUsbDeviceFailedOpenTest, ReleasesEverythingItTookInOrder)
{
    const FailedStep& step = GetParam();
    if (step.bInterfacePresent)
        windows.AddInterface(kGuid, kPath);
    windows.pipes = {Pipe(UsbdPipeTypeBulk, 0x81), Pipe(UsbdPipeTypeBulk, 0x01)};
    windows.fail = step.fail;

    EXPECT_EQ(device.Open(kProduct), 0);

    // The expected log is the first nOpenCallsMade calls of OpenCalls followed by the releases.
    // E.g. WinUsbNotBound: seven calls ending with WinUsb_Initialize(file1), then
    // CloseHandle(file1); the set was already destroyed as the sixth call, so it is not released
    // again.
    std::vector<std::string> expected = OpenCalls();
    expected.resize(step.nOpenCallsMade);
    expected.insert(expected.end(), step.releases.begin(), step.releases.end());
    EXPECT_EQ(windows.calls, expected);
    EXPECT_THAT(windows.Held(), IsEmpty()) << "a failed open left a set or handle behind";

    // Nothing may be taken for open afterwards.
    windows.ForgetCalls();
    // ExpectNothingMoved and the Close after it must make no call at all.
    ExpectNothingMoved(device);
    device.Close();
    EXPECT_THAT(windows.calls, IsEmpty());
}

using Fail = FakeWindowsUsb::Fail;

// The set is destroyed whenever it was made, also when CreateFileA fails, whose six calls end with
// that destroy; no set exists after a failed SetupDiGetClassDevsA, so nothing follows it. Once
// WinUSB is bound, it is freed before the file is closed.
INSTANTIATE_TEST_SUITE_P(
    Steps, WinUsbDeviceFailedOpenTest,
    ::testing::Values(
        FailedStep{"NoDeviceInformationSet", Fail::ClassDevs, true, 1, {}},
        FailedStep{"NoInterfacePresent", Fail::None, false, 2,
                   {"SetupDiDestroyDeviceInfoList(set1)"}},
        FailedStep{"PathSizeNotGiven", Fail::DetailSize, true, 3,
                   {"SetupDiDestroyDeviceInfoList(set1)"}},
        FailedStep{"PathNotGiven", Fail::DetailPath, true, 4,
                   {"SetupDiDestroyDeviceInfoList(set1)"}},
        FailedStep{"FileNotOpened", Fail::CreateFile, true, 6, {}},
        FailedStep{"WinUsbNotBound", Fail::Initialize, true, 7, {"CloseHandle(file1)"}},
        FailedStep{"SpeedNotRead", Fail::QuerySpeed, true, 8,
                   {"WinUsb_Free(winusb1)", "CloseHandle(file1)"}},
        FailedStep{"InterfaceNotRead", Fail::QueryInterface, true, 9,
                   {"WinUsb_Free(winusb1)", "CloseHandle(file1)"}}),
    RowName());

TEST_F(WinUsbDeviceTest, SetsTheCallersTimeOutOnThePipeBeforeEveryTransfer)
{
    OpenDevice();
    uint8_t buffer[64] = {};
    uint32_t dwCount = 0;

    device.Write(buffer, 11, &dwCount, kTimeoutMs);
    device.Read(buffer, 2, &dwCount, 1000);
    device.Read(buffer, 64, &dwCount, 250);

    // The time-out is set again before every transfer, on that transfer's pipe and with that
    // call's value, even for two reads in a row on 0x81 with 1000 and then 250 ms.
    EXPECT_THAT(windows.calls, ElementsAre("WinUsb_SetPipePolicy(winusb1, 0x01, 3, 4, 5000)",
                                           "WinUsb_WritePipe(winusb1, 0x01, 11, null)",
                                           "WinUsb_SetPipePolicy(winusb1, 0x81, 3, 4, 1000)",
                                           "WinUsb_ReadPipe(winusb1, 0x81, 2, null)",
                                           "WinUsb_SetPipePolicy(winusb1, 0x81, 3, 4, 250)",
                                           "WinUsb_ReadPipe(winusb1, 0x81, 64, null)"));
}

TEST_F(WinUsbDeviceTest, TransfersEvenWhenTheTimeOutIsRefused)
{
    OpenDevice();
    // A refused time-out does not stop the transfer; the fake's read then stores the whole 7
    // bytes.
    windows.bPolicyResult = FALSE;
    uint8_t buffer[7] = {};
    uint32_t dwCount = 0;

    EXPECT_NE(device.Read(buffer, sizeof buffer, &dwCount, kTimeoutMs), 0);
    EXPECT_EQ(dwCount, 7u);
    EXPECT_EQ(windows.CallsOf("WinUsb_ReadPipe").size(), 1u);
}

// ulStored is the count the fake stores when bStoresCount is true; FakeWindowsUsb::kWholeTransfer
// stores the whole 64 bytes.
struct PipeResult {
    const char* pszName;
    bool bRead;
    BOOL bWinUsbResult;
    bool bStoresCount;
    ULONG ulStored;
    bool bExpectSuccess;
    uint32_t dwExpectedCount;
};

class WinUsbDeviceResultTest : public WinUsbDeviceTest,
                               public ::testing::WithParamInterface<PipeResult> {};

TEST_P(WinUsbDeviceResultTest, GivesWinUsbsResultAndCount)
{
    const PipeResult& result = GetParam();
    OpenDevice();
    windows.bTransferResult = result.bWinUsbResult;
    windows.bTransferStoresCount = result.bStoresCount;
    windows.ulTransferStores = result.ulStored;
    uint8_t buffer[64] = {};
    uint32_t dwCount = 0;

    int nResult = result.bRead ? device.Read(buffer, sizeof buffer, &dwCount, kTimeoutMs)
                               : device.Write(buffer, sizeof buffer, &dwCount, kTimeoutMs);

    // The back end's result is compared only as zero or not.
    EXPECT_EQ(nResult != 0, result.bExpectSuccess);
    EXPECT_EQ(dwCount, result.dwExpectedCount);
}

// WinUSB's count is passed on even when the transfer fails: ReadTimesOutAfterPart gives failure
// with 32 bytes. dwCount starts at 0 in this test, which is also the count ReadFailsWithoutCount
// expects.
INSTANTIATE_TEST_SUITE_P(
    Transfers, WinUsbDeviceResultTest,
    ::testing::Values(
        PipeResult{"WholeRead", true, TRUE, true, FakeWindowsUsb::kWholeTransfer, true, 64},
        PipeResult{"ShortRead", true, TRUE, true, 7, true, 7},
        PipeResult{"ReadTimesOutAfterPart", true, FALSE, true, 32, false, 32},
        PipeResult{"ReadFailsWithoutCount", true, FALSE, false, 0, false, 0},
        PipeResult{"WholeWrite", false, TRUE, true, FakeWindowsUsb::kWholeTransfer, true, 64},
        PipeResult{"WriteTimesOut", false, FALSE, true, 0, false, 0}),
    RowName());

TEST_F(WinUsbDeviceTest, WritesA128KiBBlockInOneCallFromTheCallersBuffer)
{
    OpenDevice();
    std::vector<uint8_t> block(128 * 1024, 0x5A);
    uint32_t dwCount = 0;

    EXPECT_NE(device.Write(block.data(), static_cast<uint32_t>(block.size()), &dwCount,
                           kTimeoutMs),
              0);
    EXPECT_EQ(dwCount, 128u * 1024u);
    // The whole block goes in one WinUsb_WritePipe of 131072 bytes, from the caller's memory with
    // no copy between.
    EXPECT_THAT(windows.CallsOf("WinUsb_WritePipe"),
                ElementsAre("WinUsb_WritePipe(winusb1, 0x01, 131072, null)"));
    ASSERT_EQ(windows.transferBuffers.size(), 1u);
    EXPECT_EQ(windows.transferBuffers[0], block.data());
}

TEST_F(WinUsbDeviceTest, CloseFreesWinUsbBeforeTheFileAndOnlyOnce)
{
    OpenDevice();

    device.Close();
    // The WinUSB handle is freed before the file it was made on is closed.
    EXPECT_THAT(windows.calls, ElementsAre("WinUsb_Free(winusb1)", "CloseHandle(file1)"));
    EXPECT_THAT(windows.Held(), IsEmpty());

    windows.ForgetCalls();
    device.Close();
    EXPECT_THAT(windows.calls, IsEmpty()) << "a second close reached Windows";
    ExpectTransfersRefused();
}

TEST_F(WinUsbDeviceTest, NothingReachesWindowsBeforeOpen)
{
    // No open was made; transfers and Close must reach Windows with nothing.
    ExpectTransfersRefused();
    device.Close();
    EXPECT_THAT(windows.calls, IsEmpty());
}

}  // namespace
