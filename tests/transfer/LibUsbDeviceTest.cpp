// The libusb back end against a scripted libusb-0.1: which device it opens, how it sets the
// device up, what each transfer asks of libusb and what the caller gets back.
#include "LibUsbDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "FakeLibUsb.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Open must match this vendor id together with the product id it is given; the scan rows use
// 0x1234 as a vendor that must never be opened.
constexpr uint16_t kVendor = 0xE6B4;

// The calls every open makes before it looks at a device.
const std::vector<std::string> kScan = {"usb_init", "usb_find_busses", "usb_find_devices",
                                        "usb_get_busses"};

// Builds the whole expected log of an open: the four scan calls, then rest. E.g.
// AfterScan({"usb_open(dev1)"}) gives five lines from usb_init to usb_open(dev1), so one EXPECT_EQ
// checks the scan and its order together.
std::vector<std::string> AfterScan(std::vector<std::string> rest)
{
    std::vector<std::string> calls = kScan;
    calls.insert(calls.end(), rest.begin(), rest.end());
    return calls;
}

// Members are built in declaration order, so libusb exists before pBus's initializer calls AddBus
// and before device is made, and device is destroyed before libusb.
class LibUsbDeviceTest : public ::testing::Test {
protected:
    // Opens the one matching device and forgets the calls that took.
    void OpenOneDevice()
    {
        libusb.AddDevice(pBus, kVendor, kProduct);
        // A fatal assertion here leaves only this helper; the calling test goes on, so its own
        // checks after a failed open report as well.
        ASSERT_EQ(device.Open(kProduct), 1) << "the KX905 on the bus could not be opened";
        libusb.ForgetCalls();
    }

    // With nothing open, transfers give nothing and reach no device.
    void ExpectTransfersRefused()
    {
        ExpectNothingMoved(device);
        EXPECT_THAT(libusb.calls, IsEmpty()) << "a transfer reached libusb with no device open";
    }

    FakeLibUsb libusb;
    struct usb_bus* pBus = libusb.AddBus();
    CLibUsbDevice device;
};

TEST_F(LibUsbDeviceTest, OpensTheDeviceWithConfigurationOneAndInterfaceZero)
{
    libusb.AddDevice(pBus, kVendor, kProduct);

    EXPECT_EQ(device.Open(kProduct), 1);
    // h1 is the first handle the fake gives out; configuration 1 is set before interface 0 is
    // claimed, and an OpenHandles of 1 shows the handle stays open after Open returns.
    EXPECT_EQ(libusb.calls, AfterScan({"usb_open(dev1)", "usb_set_configuration(h1, 1)",
                                       "usb_claim_interface(h1, 0)"}));
    EXPECT_EQ(libusb.OpenHandles(), 1);
}

// One row of the scan table: the devices put on one bus, and what the log must hold after the
// scan; an empty expectedOpens means Open must give 0 and no usb_open may appear.
struct BusLayout {
    const char* pszName;
    std::vector<std::pair<uint16_t, uint16_t>> devices;  // vendor, product, in bus order
    std::vector<std::string> expectedOpens;                // after the scan
};

class LibUsbDeviceScanTest : public LibUsbDeviceTest,
                             public ::testing::WithParamInterface<BusLayout> {};

TEST_P(LibUsbDeviceScanTest, OpensOnlyAKX905WithTheProductId)
{
    for (const auto& ids : GetParam().devices)
        libusb.AddDevice(pBus, ids.first, ids.second);

    const bool bExpectOpen = !GetParam().expectedOpens.empty();
    EXPECT_EQ(device.Open(kProduct), bExpectOpen ? 1 : 0);
    std::vector<std::string> opens(libusb.calls.begin() + static_cast<long>(kScan.size()),
                                   libusb.calls.end());
    // After a successful open the log goes on with usb_set_configuration and usb_claim_interface;
    // the cut keeps only as many lines as the row names. E.g. OtherProductPassedOver has three
    // lines after the scan, cut to usb_open(dev2).
    if (bExpectOpen)
        opens.resize(GetParam().expectedOpens.size());
    EXPECT_EQ(opens, GetParam().expectedOpens) << "the wrong USB device was opened";
    EXPECT_EQ(libusb.OpenHandles(), bExpectOpen ? 1 : 0);
}

// Devices are named dev1, dev2, ... in the order they are added, so dev2 is the second device of a
// row. SameVendorOtherProduct lists 0x11 and 0x13, neither of which is kProduct.
INSTANTIATE_TEST_SUITE_P(
    Buses, LibUsbDeviceScanTest,
    ::testing::Values(
        BusLayout{"NoDeviceAtAll", {}, {}},
        BusLayout{"OtherVendorSameProduct", {{0x1234, kProduct}}, {}},
        BusLayout{"SameVendorOtherProduct", {{kVendor, 0x11}, {kVendor, 0x13}}, {}},
        BusLayout{"OtherProductPassedOver", {{kVendor, 0x11}, {kVendor, kProduct}},
                  {"usb_open(dev2)"}},
        BusLayout{"OtherVendorPassedOver", {{0x1234, kProduct}, {kVendor, kProduct}},
                  {"usb_open(dev2)"}}),
    RowName());

TEST_F(LibUsbDeviceTest, OfTwoMatchingDevicesOpensTheLastAndClosesTheFirst)
{
    // dev1 sits on the first bus, dev2 and dev3 on the second; dev2's product 0x11 is passed over,
    // so the scan opens dev1, closes it on meeting dev3, and keeps dev3 as h2.
    libusb.AddDevice(pBus, kVendor, kProduct);
    struct usb_bus* pSecondBus = libusb.AddBus();
    libusb.AddDevice(pSecondBus, kVendor, 0x11);
    libusb.AddDevice(pSecondBus, kVendor, kProduct);

    EXPECT_EQ(device.Open(kProduct), 1);
    EXPECT_EQ(libusb.calls,
              AfterScan({"usb_open(dev1)", "usb_close(h1)", "usb_open(dev3)",
                         "usb_set_configuration(h2, 1)", "usb_claim_interface(h2, 0)"}));
    EXPECT_EQ(libusb.OpenHandles(), 1) << "the handle of the first device was left open";

    libusb.ForgetCalls();
    uint8_t byte = 'w';
    uint32_t dwCount = 0;
    device.Write(&byte, 1, &dwCount, kTimeoutMs);
    // The write reaches h2, the handle of the last match, on endpoint 0x01 with the caller's
    // time-out.
    EXPECT_THAT(libusb.calls, ElementsAre("usb_bulk_write(h2, 0x01, 1, 5000)"));
}

TEST_F(LibUsbDeviceTest, FailsWhenTheLastMatchCannotBeOpened)
{
    libusb.AddDevice(pBus, kVendor, kProduct);
    // AddDevice returns the device it added; putting it in openFails makes usb_open of dev2 fail.
    // The open does not fall back to dev1, whose h1 was already closed, and no usb_close follows
    // the failed usb_open.
    libusb.openFails.insert(libusb.AddDevice(pBus, kVendor, kProduct));

    EXPECT_EQ(device.Open(kProduct), 0);
    EXPECT_EQ(libusb.calls, AfterScan({"usb_open(dev1)", "usb_close(h1)", "usb_open(dev2)"}));
    EXPECT_EQ(libusb.OpenHandles(), 0);
    libusb.ForgetCalls();
    ExpectTransfersRefused();
}

struct Refusal {
    const char* pszName;
    int nSetConfiguration;
    int nClaimInterface;
    std::vector<std::string> expected;  // after the scan
};

class LibUsbDeviceRefusalTest : public LibUsbDeviceTest,
                                public ::testing::WithParamInterface<Refusal> {};

TEST_P(LibUsbDeviceRefusalTest, ClosesTheHandleAndFails)
{
    libusb.AddDevice(pBus, kVendor, kProduct);
    libusb.nSetConfigurationResult = GetParam().nSetConfiguration;
    libusb.nClaimInterfaceResult = GetParam().nClaimInterface;

    EXPECT_EQ(device.Open(kProduct), 0);
    // In both rows h1 is closed straight after the refused step with no usb_release_interface, and
    // a refused configuration means no claim is tried.
    EXPECT_EQ(libusb.calls, AfterScan(GetParam().expected));
    EXPECT_EQ(libusb.OpenHandles(), 0) << "a refused device stayed open";

    libusb.ForgetCalls();
    // The log was cleared before this Close, so the empty-log check in ExpectTransfersRefused
    // covers Close after a refused open too.
    device.Close();
    ExpectTransfersRefused();
}

INSTANTIATE_TEST_SUITE_P(
    Device, LibUsbDeviceRefusalTest,
    ::testing::Values(
        Refusal{"ConfigurationRefused", -EBUSY, 0,
                {"usb_open(dev1)", "usb_set_configuration(h1, 1)", "usb_close(h1)"}},
        Refusal{"InterfaceRefused", 0, -EBUSY,
                {"usb_open(dev1)", "usb_set_configuration(h1, 1)", "usb_claim_interface(h1, 0)",
                 "usb_close(h1)"}}),
    RowName());

// One bulk call: nLibUsbResult is what the fake's usb_bulk_read or usb_bulk_write returns, a byte
// count or a negative errno; nExpectedResult is 1 for success and 0 for failure.
struct Transfer {
    const char* pszName;
    bool bRead;
    uint32_t dwLength;
    uint32_t dwTimeoutMs;
    int nLibUsbResult;  // FakeLibUsb::kWholeTransfer: the whole length
    int nExpectedResult;
    uint32_t dwExpectedCount;
    std::string expectedCall;
};

class LibUsbDeviceTransferTest : public LibUsbDeviceTest,
                                 public ::testing::WithParamInterface<Transfer> {};

TEST_P(LibUsbDeviceTransferTest, MovesTheCallersBufferInOneCall)
{
    const Transfer& transfer = GetParam();
    OpenOneDevice();
    libusb.nBulkResult = transfer.nLibUsbResult;
    std::vector<uint8_t> buffer(transfer.dwLength, 0);
    // kUntouched lets the check tell a count the transfer stored from one it never wrote.
    uint32_t dwCount = kUntouched;

    int nResult = transfer.bRead
                      ? device.Read(buffer.data(), transfer.dwLength, &dwCount, transfer.dwTimeoutMs)
                      : device.Write(buffer.data(), transfer.dwLength, &dwCount,
                                     transfer.dwTimeoutMs);

    EXPECT_EQ(nResult, transfer.nExpectedResult);
    EXPECT_EQ(dwCount, transfer.dwExpectedCount);
    EXPECT_THAT(libusb.calls, ElementsAre(transfer.expectedCall));
    ASSERT_EQ(libusb.transferBuffers.size(), 1u);
    // The fake records the pointer each bulk call got; equal to buffer.data() means libusb used
    // the caller's memory with no copy between. It is compared as const char*, the buffer type of
    // libusb-0.1's bulk calls.
    EXPECT_EQ(libusb.transferBuffers[0], reinterpret_cast<const char*>(buffer.data()))
        << "the transfer did not go straight from the caller's buffer";
    // byReadFill is what the fake puts into the bytes it reads; the last byte of the reported
    // count must hold it. Rows with a count of 0 skip the check, whose index would fall outside
    // the buffer.
    if (transfer.bRead && transfer.dwExpectedCount > 0) {
        EXPECT_EQ(buffer[transfer.dwExpectedCount - 1], libusb.byReadFill);
    }
}

// Reads go to endpoint 0x82 and writes to 0x01. A negative libusb result gives 0 and a count of 0;
// any count returned, even 0 or 512 of 2048, is success. A time-out of 0xFFFFFFFF ms reaches
// libusb as 2147483647, the largest int.
INSTANTIATE_TEST_SUITE_P(
    Bulk, LibUsbDeviceTransferTest,
    ::testing::Values(
        Transfer{"WholeAnswerRead", true, 64, kTimeoutMs, 64, 1, 64,
                 "usb_bulk_read(h1, 0x82, 64, 5000)"},
        Transfer{"ShortRead", true, 64, kTimeoutMs, 7, 1, 7, "usb_bulk_read(h1, 0x82, 64, 5000)"},
        Transfer{"EmptyReadSucceedsWithCountZero", true, 64, kTimeoutMs, 0, 1, 0,
                 "usb_bulk_read(h1, 0x82, 64, 5000)"},
        Transfer{"ReadTimesOut", true, 7, kTimeoutMs, -ETIMEDOUT, 0, 0,
                 "usb_bulk_read(h1, 0x82, 7, 5000)"},
        Transfer{"BlockOf2048Written", false, 2048, kTimeoutMs, FakeLibUsb::kWholeTransfer, 1,
                 2048, "usb_bulk_write(h1, 0x01, 2048, 5000)"},
        Transfer{"Block128KiBInOneCall", false, 128 * 1024, kTimeoutMs,
                 FakeLibUsb::kWholeTransfer, 1, 128 * 1024,
                 "usb_bulk_write(h1, 0x01, 131072, 5000)"},
        Transfer{"WriteFails", false, 11, kTimeoutMs, -EIO, 0, 0,
                 "usb_bulk_write(h1, 0x01, 11, 5000)"},
        Transfer{"ShortWrite", false, 2048, 250, 512, 1, 512, "usb_bulk_write(h1, 0x01, 2048, 250)"},
        Transfer{"LongestTimeOutStaysLong", false, 16, 0xFFFFFFFFu, FakeLibUsb::kWholeTransfer, 1,
                 16, "usb_bulk_write(h1, 0x01, 16, 2147483647)"}),
    RowName());

TEST_F(LibUsbDeviceTest, RefusesATransferLongerThanLibUsbCanTake)
{
    OpenOneDevice();
    uint8_t byte = 0;
    uint32_t dwCount = kUntouched;

    // Passed on, the length would reach libusb as a negative size.
    EXPECT_EQ(device.Write(&byte, 0x80000000u, &dwCount, kTimeoutMs), 0);
    EXPECT_EQ(dwCount, 0u);
    dwCount = kUntouched;
    // 0x80000000 is the smallest length past the largest int and 0xFFFFFFFF the largest; both are
    // refused with a count of 0 before any libusb call, as the empty log shows.
    EXPECT_EQ(device.Read(&byte, 0xFFFFFFFFu, &dwCount, kTimeoutMs), 0);
    EXPECT_EQ(dwCount, 0u);
    EXPECT_THAT(libusb.calls, IsEmpty());
}

TEST_F(LibUsbDeviceTest, TransfersBeforeOpenReachNoDevice)
{
    libusb.AddDevice(pBus, kVendor, kProduct);
    ExpectTransfersRefused();
}

TEST_F(LibUsbDeviceTest, CloseReleasesTheInterfaceThenClosesOnce)
{
    OpenOneDevice();

    device.Close();
    // The interface is released before the handle is closed, and the second Close finds nothing
    // left to release.
    EXPECT_THAT(libusb.calls, ElementsAre("usb_release_interface(h1, 0)", "usb_close(h1)"));
    EXPECT_EQ(libusb.OpenHandles(), 0);

    libusb.ForgetCalls();
    device.Close();
    EXPECT_THAT(libusb.calls, IsEmpty()) << "a second close reached libusb";
    ExpectTransfersRefused();
}

TEST_F(LibUsbDeviceTest, CloseWithNothingOpenCallsNothing)
{
    device.Close();
    EXPECT_THAT(libusb.calls, IsEmpty());

    // No device was added, so this open fails; the Close after it must still make no call.
    EXPECT_EQ(device.Open(kProduct), 0);
    libusb.ForgetCalls();
    device.Close();
    EXPECT_THAT(libusb.calls, IsEmpty()) << "close after a failed open reached libusb";
}

TEST_F(LibUsbDeviceTest, OpensAgainAfterClose)
{
    OpenOneDevice();
    device.Close();
    libusb.ForgetCalls();

    EXPECT_EQ(device.Open(kProduct), 1);
    // Handles are numbered across the whole test, so h2 shows the reopened device runs on the new
    // handle, not the closed h1.
    EXPECT_EQ(libusb.calls, AfterScan({"usb_open(dev1)", "usb_set_configuration(h2, 1)",
                                       "usb_claim_interface(h2, 0)"}));
    device.Close();
    EXPECT_EQ(libusb.OpenHandles(), 0);
}

}  // namespace
