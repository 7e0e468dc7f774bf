// The download against the simulated KX905 device, loaded through LoadDll by its file name.
#include "DownloadSupport.h"
#include "SimDeviceAccess.h"
#include "TransferGate.h"

#include "common/ExclusiveFile.h"
#include "download/Download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <optional>
#include <ostream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>

namespace {

// One plain data block of 128 KiB. A verified download sends each block as 64 chunks of 2048
// bytes, as the boundary table's OneBlockVerified row shows.
constexpr uint32_t kBlock = 131072;
// 300000 = 2 × 131072 + 37856. Verified, the same file goes as 146 chunks of 2048 bytes (299008)
// and one of 992.
constexpr uint32_t kFileLength = 300000;  // three blocks, the last of 37856 bytes

// Every test gets its own stop flag, downloading flag, recording view, fake clock and scratch
// folder, but shares the one simulated device in the loaded library. Members initialise in
// declaration order and m_view takes m_bDownloading while m_clock takes m_view, so those three
// declarations must keep their order.
class DownloadTest : public ::testing::Test {
protected:
    // Resetting the device first drops the calls and flash content of any earlier run. This is
    // what lets a single test run twice, as the page-aligned test does, and still check only the
    // second run's calls.
    RunOutcome RunDownload(const DownloadSettings& settings, const sim::Script& script = {})
    {
        m_device.Reset(script);
        m_bDownloading = true;  // the Download button's doing, before the worker starts
        DownloadRun run(m_view, m_clock, m_nStopFlag, m_bDownloading);
        return run.Run(settings);
    }

    // The device's calls as short words: "open", "close", and "W" or "R" followed by the byte
    // count, such as "W2048" or "R7".
    std::vector<std::string> Words() const { return CallWords(m_device.Calls()); }

    // What every download that reached the device must leave behind, whatever its way out.
    void ExpectCleanEnd(bool bCheckProtocol = true) const
    {
        // An ASSERT in this helper returns from the helper only, so the test goes on to its later
        // checks.
        ASSERT_FALSE(m_view.events.empty());
        EXPECT_EQ(m_view.events.front(), "StopButton") << "Stop did not replace Download at the start";
        ASSERT_GE(m_view.events.size(), RestoredPageEvents().size());
        // The last five events are compared as a whole with RestoredPageEvents(). The comparison
        // passes only if that list is five events long too.
        const std::vector<std::string> tail(m_view.events.end() - 5, m_view.events.end());
        EXPECT_EQ(tail, RestoredPageEvents()) << "the page was not restored last, in order";
        // The view records the flag at the moment the Download button comes back. It must still be
        // true then; the caller clears it afterwards, as the check on the next line expects.
        EXPECT_TRUE(m_view.bDownloadingAtDownloadButton)
            << "the run cleared the downloading flag itself, before Download came back: a click "
               "in between would start a second download";
        EXPECT_FALSE(m_bDownloading.load());

        const std::vector<sim::Call> calls = m_device.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().kind, sim::Call::Kind::Open);
        // Open is called with product id 0x12, the same value the binding test passes to
        // OpenDevice.
        EXPECT_EQ(calls.front().wProductId, 0x12);
        EXPECT_EQ(calls.back().kind, sim::Call::Kind::Close) << "the device was left open";
        // Exactly one Close, also on the ways out that fail before any data is sent.
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const sim::Call& c) { return c.kind == sim::Call::Kind::Close; }),
                  1)
            << "Close must be called exactly once";
        // Every read and every write, handshake and data alike, must carry a 5000 ms timeout.
        for (const sim::Call& call : calls) {
            if (call.kind == sim::Call::Kind::Read || call.kind == sim::Call::Kind::Write) {
                EXPECT_EQ(call.nTimeoutMs, 5000u);
            }
        }
        EXPECT_FALSE(m_device.IsOpen());
        // Callers pass false where the device is meant to complain: a transfer cut short, or a
        // request that names no flash type.
        if (bCheckProtocol) {
            EXPECT_EQ(m_device.ProtocolErrors(), std::vector<std::string>{})
                << "the device saw something it did not expect";
        }
    }

    // The request as the device received it.
    std::vector<uint8_t> InfoPacket() const
    {
        const std::vector<sim::Call> calls = m_device.Calls();
        // Index 3 is the request write, after open, the one-byte handshake write and the 64-byte
        // reply read. A run that ended before it gives an empty vector.
        return calls.size() > 3 ? calls[3].bytes : std::vector<uint8_t>{};
    }

    // The three log lines every run that reached the data phase starts with, for the given path
    // and length.
    std::vector<std::string> DataLogs(const std::string& strPath, uint64_t nLength) const
    {
        return {"Log: Func: Download\r\n", "Log: File: " + strPath + "\r\n",
                "Log: Size: " + std::to_string(nLength) + "Byte\r\n"};
    }

    // A reference into the loaded library's single simulated device. Reset in RunDownload is what
    // keeps one test's calls out of the next.
    sim::IDevice& m_device = LoadedSimDevice();
    std::atomic<int> m_nStopFlag{0};
    std::atomic<bool> m_bDownloading{false};
    RecordingView m_view{m_bDownloading};
    FakeClock m_clock{m_view};
    ScratchFolder m_folder;
};

// a is taken by value, so the caller's vector is left alone and the copy is extended and returned.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// For example Repeat({"W2048", "R7"}, 64) gives 128 words, one verified block.
std::vector<std::string> Repeat(const std::vector<std::string>& words, size_t nTimes)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < nTimes; ++i) {
        out.insert(out.end(), words.begin(), words.end());
    }
    return out;
}

// A case of a table is named by its name field.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& p)
{
    // gtest uses the returned name as the test's suffix, so every row of a table needs a distinct
    // name made only of letters, digits and underscores.
    return p.param.name;
}

// "{path}" in an expected text stands for the download file's path.
std::vector<std::string> WithPath(std::vector<std::string> texts, const std::string& strPath)
{
    for (std::string& s : texts) {
        // Only the first "{path}" in each text is replaced; 6 is the length of the marker.
        const auto pos = s.find("{path}");
        if (pos != std::string::npos) {
            s.replace(pos, 6, strPath);
        }
    }
    return texts;
}

// ---- Every way out: its messages in order, its log lines, what it closed ----------------------

constexpr uint64_t kNoFile = ~0ull;
// 2^32 = 4294967296 bytes, the smallest length the "4 GByte or more" message covers.
constexpr uint64_t k4GiB = 1ull << 32;

// One way out of a download. Each row names what sets it apart from a verified download of a
// 300000-byte file to NOR flash at 0xC000 that fails, through WayOut's setters.
struct WayOut {
    // Printed by PrintTo and used as the test's name.
    const char* name = "";
    uint64_t nFileLength = kFileLength;   // kNoFile: the path names no file
    bool bVerify = true;
    uint32_t dwAddress = 0xC000;
    // The default changes nothing in the script, so the device behaves normally.
    void (*script)(sim::Script&) = [](sim::Script&) {};
    bool bStopAtStart = false;
    bool bFileHeldElsewhere = false;
    // The message boxes the user must see, in order, with {path} standing for the file's path.
    std::vector<std::string> boxes;
    std::vector<std::string> logs;
    std::vector<std::string> lastCalls;   // the tail of what the device saw
    size_t nCalls = 0;                    // and how many calls it saw in all
    bool bFileHeldAtClose = true;         // the file was still open when Close was called
    RunOutcome outcome = RunOutcome::Failed;
    bool bDeviceContent = true;           // false: the device rightly complains of what it got

    // Each setter copies the row, changes one field and returns the copy. Rows can therefore chain
    // from Way(name) and still be const table entries.
    WayOut Plain() const { return With([](WayOut& c) { c.bVerify = false; }); }
    WayOut File(uint64_t nLength) const { return With([nLength](WayOut& c) { c.nFileLength = nLength; }); }
    WayOut Address(uint32_t dw) const { return With([dw](WayOut& c) { c.dwAddress = dw; }); }
    WayOut Device(void (*fn)(sim::Script&)) const { return With([fn](WayOut& c) { c.script = fn; }); }
    WayOut StopAtStart() const { return With([](WayOut& c) { c.bStopAtStart = true; }); }
    WayOut FileHeldElsewhere() const { return With([](WayOut& c) { c.bFileHeldElsewhere = true; }); }
    // v is captured by reference and moved into the copy. This only works because With calls fn
    // before returning.
    WayOut Boxes(std::vector<std::string> v) const { return With([&v](WayOut& c) { c.boxes = std::move(v); }); }
    WayOut Logs(std::vector<std::string> v) const { return With([&v](WayOut& c) { c.logs = std::move(v); }); }
    WayOut DeviceSaw(size_t n, std::vector<std::string> tail) const
    {
        return With([n, &tail](WayOut& c) {
            c.nCalls = n;
            c.lastCalls = std::move(tail);
        });
    }
    WayOut FileNotOpenAtClose() const { return With([](WayOut& c) { c.bFileHeldAtClose = false; }); }
    WayOut Ends(RunOutcome o) const { return With([o](WayOut& c) { c.outcome = o; }); }
    WayOut DeviceComplains() const { return With([](WayOut& c) { c.bDeviceContent = false; }); }

private:
    // Copies *this, lets fn change the copy and returns it, leaving the original row untouched.
    template <class Fn>
    WayOut With(Fn fn) const
    {
        WayOut c = *this;
        fn(c);
        return c;
    }
};

// A new row starts from the defaults: a verified 300000-byte file sent to NOR at 0xC000, an
// untouched device, and Failed expected.
WayOut Way(const char* pszName)
{
    WayOut c;
    c.name = pszName;
    return c;
}

// Lets gtest name a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const WayOut& c, std::ostream* os)
{
    *os << c.name;
}

// The same lines DataLogs builds, with the placeholder path and the fixed 300000-byte size, for
// use in table rows.
const std::vector<std::string> kDataLogs = {"Log: Func: Download\r\n", "Log: File: {path}\r\n",
                                            "Log: Size: 300000Byte\r\n"};

// shortenTransfer[n] limits the nth transfer after Open to the given byte count, 0 meaning none.
// By the rows, 0 is the W1 handshake write, 1 the R64 reply, 2 the W11 request, 3 the R2 answer
// and 4 the first data write. The opening words are open, W1, R64, W11 and R2, so a run that fails
// at its first data write has 5 + 1 + close = 7 calls.
const WayOut kWaysOut[] = {
    Way("DeviceNotConnected")
        .Device([](sim::Script& s) { s.bRefuseOpen = true; })
        .Boxes({"Box: KX905 USB Not Connect"})
        .DeviceSaw(2, {"open", "close"}).FileNotOpenAtClose(),
    Way("NotConnectedComesBeforeAPathThatCannotBeOpened").File(kNoFile)
        .Device([](sim::Script& s) { s.bRefuseOpen = true; })
        .Boxes({"Box: KX905 USB Not Connect"})
        .DeviceSaw(2, {"open", "close"}).FileNotOpenAtClose(),
    Way("FileMissing").File(kNoFile)
        .Boxes({"Box: Cannot open {path}\r\n"}).Logs({"Log: Cannot open {path}\r\n"})
        .DeviceSaw(2, {"open", "close"}).FileNotOpenAtClose(),
    Way("FileHeldByAnotherOpener").FileHeldElsewhere()
        .Boxes({"Box: Cannot open {path}\r\n"}).Logs({"Log: Cannot open {path}\r\n"})
        .DeviceSaw(2, {"open", "close"}),
    Way("NorAddressBelowItsLimit").Address(0x7FFF)
        .Boxes({"Box: Input address over 0x00008000 for using NOR Flash!"})
        .DeviceSaw(2, {"open", "close"}),
    Way("FileOf4GiBIsRefusedBeforeAnythingIsSent").File(k4GiB).Plain()
        .Boxes({"Box: File too large, 4 GByte or more: {path}"})
        .DeviceSaw(2, {"open", "close"}),
    Way("HandshakeNotSent")
        .Device([](sim::Script& s) { s.shortenTransfer[0] = 0; })
        .Boxes({"Box: Cannot Write USB, Magic!"})
        .DeviceSaw(3, {"open", "W1", "close"}),
    Way("HandshakeReplyNotRead")
        .Device([](sim::Script& s) { s.shortenTransfer[1] = 0; })
        .Boxes({"Box: Cannot Read USB, Magic!"})
        .DeviceSaw(4, {"open", "W1", "R64", "close"}),
    Way("MagicWithAWrongFirstByte")
        .Device([](sim::Script& s) {
            // The reply differs from the one the tail test accepts in its first byte only.
            std::vector<uint8_t> reply(64, 0);
            std::memcpy(reply.data(), "kX905 Update ver:100", 20);
            s.handshakeReply = reply;
        })
        .Boxes({"Box: Magic is Different!"})
        .DeviceSaw(4, {"open", "W1", "R64", "close"}),
    Way("MagicOf19Bytes")
        .Device([](sim::Script& s) { s.shortenTransfer[1] = 19; })
        .Boxes({"Box: Magic is Different!"})
        .DeviceSaw(4, {"open", "W1", "R64", "close"}),
    Way("RequestNotSent")
        .Device([](sim::Script& s) { s.shortenTransfer[2] = 0; })
        .Boxes({"Box: Cannot Write USB, Information!"})
        .DeviceSaw(5, {"open", "W1", "R64", "W11", "close"}),
    Way("RequestAnswerNotRead")
        .Device([](sim::Script& s) { s.shortenTransfer[3] = 0; })
        .Boxes({"Box: Cannot Read USB, Magic!"})
        .DeviceSaw(6, Concat(OpeningWords(), {"close"})),
    Way("RequestRefusedWithUpperCaseW")
        .Device([](sim::Script& s) { s.byInfoAck = 'W'; })
        .Boxes({"Box: Flash Init Fail!"})
        .DeviceSaw(6, Concat(OpeningWords(), {"close"})),
    Way("RequestAnswerOfOneByte")
        .Device([](sim::Script& s) { s.shortenTransfer[3] = 1; })
        .Boxes({"Box: Flash Init Fail!"})
        .DeviceSaw(6, Concat(OpeningWords(), {"close"})),
    Way("PlainBlockNotSent").Plain()
        .Device([](sim::Script& s) { s.shortenTransfer[4] = 0; })
        .Boxes({"Box: Error, Cannot Download!"}).Logs(kDataLogs)
        .DeviceSaw(7, {"R2", "W131072", "close"}),
    Way("PlainSecondBlockNotSent").Plain()
        .Device([](sim::Script& s) { s.shortenTransfer[5] = 0; })
        .Boxes({"Box: Error, Cannot Download!"}).Logs(kDataLogs)
        .DeviceSaw(8, {"W131072", "W131072", "close"}),
    Way("VerifiedChunkNotSent")
        .Device([](sim::Script& s) { s.shortenTransfer[4] = 0; })
        .Boxes({"Box: Error, Cannot Download!"}).Logs(kDataLogs)
        .DeviceSaw(7, {"R2", "W2048", "close"}),
    Way("StatusNotRead")
        .Device([](sim::Script& s) { s.shortenTransfer[5] = 0; })
        .Boxes({"Box: Error, Cannot Read Status!"}).Logs(kDataLogs)
        .DeviceSaw(8, {"W2048", "R7", "close"}),
    Way("VerifyFailsInTheSecondChunk")
        .Device([](sim::Script& s) {
            // 0xC805 is 0xC000 + 2053, inside chunk 1 (bytes 2048 to 4095). The run sees open,
            // four opening transfers, two write and status pairs, then close: 10 calls. The box
            // shows the address and both data bytes.
            s.verifyFailAddress = 0xC805;
            s.byVerifyWritten = 0x5A;
            s.byVerifyRead = 0xA5;
        })
        .Boxes({"Box: Verify Fail!, addr: 0x0000c805, wdata: 0x5a, rdata: 0xa5"}).Logs(kDataLogs)
        .DeviceSaw(10, {"R2", "W2048", "R7", "W2048", "R7", "close"}),
    Way("DeviceDisappearsInTheSecondBlock")
        .Device([](sim::Script& s) { s.disappearAtTransfer = 140; })
        .Boxes({"Box: Error, Cannot Download!"}).Logs(kDataLogs)
        .DeviceSaw(143, {"W2048", "R7", "W2048", "close"}),
    // A transfer that moved only part of its bytes fails its step as one that moved none.
    Way("RequestCutShort")
        .Device([](sim::Script& s) { s.shortenTransfer[2] = 5; })
        .Boxes({"Box: Cannot Write USB, Information!"})
        .DeviceSaw(5, {"open", "W1", "R64", "W11", "close"}).DeviceComplains(),
    Way("PlainFirstBlockCutShort").Plain()
        .Device([](sim::Script& s) { s.shortenTransfer[4] = 65536; })
        .Boxes({"Box: Error, Cannot Download!"}).Logs(kDataLogs)
        .DeviceSaw(7, {"R2", "W131072", "close"}),
    Way("PlainLastBlockCutShort").Plain()
        .Device([](sim::Script& s) { s.shortenTransfer[6] = 37855; })
        .Boxes({"Box: Error, Cannot Download!"}).Logs(kDataLogs)
        .DeviceSaw(9, {"W131072", "W131072", "W37856", "close"}),
    Way("VerifiedChunkCutShort")
        .Device([](sim::Script& s) { s.shortenTransfer[4] = 1024; })
        .Boxes({"Box: Error, Cannot Download!"}).Logs(kDataLogs)
        .DeviceSaw(7, {"R2", "W2048", "close"}),
    Way("StopPacketCutShort").StopAtStart()
        .Device([](sim::Script& s) { s.shortenTransfer[4] = 1000; })
        .Boxes({"Box: Cannot Write USB, Stop!", "Box: Stop, File Download!"}).Logs(kDataLogs)
        .DeviceSaw(7, {"R2", "W2048", "close"}).Ends(RunOutcome::Stopped),
    Way("StopPacketNotSent").StopAtStart()
        .Device([](sim::Script& s) { s.shortenTransfer[4] = 0; })
        .Boxes({"Box: Cannot Write USB, Stop!", "Box: Stop, File Download!"}).Logs(kDataLogs)
        .DeviceSaw(7, {"R2", "W2048", "close"}).Ends(RunOutcome::Stopped),
    Way("Stopped").Plain().StopAtStart()
        .Boxes({"Box: Stop, File Download!"}).Logs(kDataLogs)
        .DeviceSaw(7, {"R2", "W2048", "close"}).Ends(RunOutcome::Stopped),
    Way("Completed").Plain()
        .Boxes({"Ask: Download Time: 0 sec\r\n"})
        .Logs(Concat(kDataLogs, {"Log: Download Time: 0 sec\r\n", "Log:  = Complete =\r\n"}))
        .DeviceSaw(10, {"W131072", "W131072", "W37856", "W8", "close"}).Ends(RunOutcome::Completed),
};

// Runs the fixture once for each row of kWaysOut.
class DownloadWayOutTest : public DownloadTest, public ::testing::WithParamInterface<WayOut> {};

// Every row is checked for its result, its boxes, its log, the number and tail of the device's
// calls, whether the file was still open when Close came, and the common clean end.
TEST_P(DownloadWayOutTest, ShowsItsMessagesLogsItsLinesAndClosesDeviceThenFile)
{
    const WayOut& c = GetParam();
    // missing.bin is never written, so a kNoFile row downloads a path that names no file.
    std::string strPath = m_folder.PathOf("missing.bin");
    if (c.nFileLength == kNoFile) {
        // the path stays as it is, naming no file
    } else if (c.nFileLength > 64u << 20) {
        strPath = m_folder.WriteSparseFile("large.bin", c.nFileLength);
    } else {
        strPath = m_folder.WriteFile("data.bin", TestPattern(c.nFileLength));
    }
    // Opened only for the row that needs it. It holds the file exclusively, so the download's own
    // open fails as it would if another program held the file.
    ExclusiveFile otherOpener;
    if (c.bFileHeldElsewhere) {
        ASSERT_TRUE(otherOpener.Open(strPath, ExclusiveFile::Mode::Read));
    }

    sim::Script script;
    c.script(script);
    bool bFileHeldAtClose = false;
    // Samples at the moment of the device's Close whether the file is still held. The check below
    // compares this with the row, because the file must be opened after the device and closed
    // before it.
    script.onClose = [&] { bFileHeldAtClose = IsFileHeld(strPath); };
    // A flag set before the run acts as a Stop clicked during the handshake, before the first
    // block.
    m_nStopFlag = c.bStopAtStart ? 1 : 0;
    DownloadSettings settings = NorSettings(strPath, c.bVerify);
    settings.dwAddress = c.dwAddress;

    EXPECT_EQ(RunDownload(settings, script), c.outcome);

    EXPECT_EQ(m_view.Boxes(), WithPath(c.boxes, strPath)) << "the user saw other messages";
    EXPECT_EQ(m_view.Logs(), WithPath(c.logs, strPath)) << "the Download log reads otherwise";
    const std::vector<std::string> words = Words();
    EXPECT_EQ(words.size(), c.nCalls) << "the device saw another number of calls";
    // A tail longer than the words cannot be cut out. In that case the count check above has
    // already failed.
    if (words.size() >= c.lastCalls.size()) {
        EXPECT_EQ(std::vector<std::string>(words.end() - static_cast<long>(c.lastCalls.size()),
                                           words.end()),
                  c.lastCalls);
    }
    EXPECT_EQ(bFileHeldAtClose, c.bFileHeldAtClose)
        << "the file must be opened after the device and closed after it";
    otherOpener.Close();
    // A kNoFile row has no file whose release could be checked.
    if (c.nFileLength != kNoFile) {
        EXPECT_TRUE(IsFileFree(strPath)) << "the download left its file open";
    }
    // Non-stop rows start at 0, so this mainly checks that a stopped run clears the flag it acted
    // on.
    EXPECT_EQ(m_nStopFlag.load(), 0);
    ExpectCleanEnd(c.bDeviceContent);
}

// One test per row of kWaysOut, named by the row's name.
INSTANTIATE_TEST_SUITE_P(Download, DownloadWayOutTest, ::testing::ValuesIn(kWaysOut),
                         CaseName<WayOut>);

// ---- Paths that name no regular file ------------------------------------------------------------

struct SpecialFile {
    const char* name;
    // Builds the path in the given folder and returns it, making a pipe first where the row needs
    // one.
    std::string (*make)(const ScratchFolder& folder);  // the path to download
};

void PrintTo(const SpecialFile& c, std::ostream* os)
{
    *os << c.name;
}

const SpecialFile kSpecialFiles[] = {
    // Nobody writes into the pipe: an open that waits for a writer would never come back.
    {"Fifo",
     [](const ScratchFolder& folder) {
         const std::string strPath = folder.PathOf("pipe.bin");
         // The pipe is made with owner read and write only; its path is returned even if mkfifo
         // failed, and that failure is reported here.
         EXPECT_EQ(::mkfifo(strPath.c_str(), 0600), 0);
         return strPath;
     }},
    // Devices report a length of 0, so they would "download" as an empty file.
    {"ZeroDevice", [](const ScratchFolder&) { return std::string("/dev/zero"); }},
    {"NullDevice", [](const ScratchFolder&) { return std::string("/dev/null"); }},
    {"Folder", [](const ScratchFolder& folder) { return folder.PathOf("."); }},
};

class DownloadSpecialFileTest : public DownloadTest,
                                public ::testing::WithParamInterface<SpecialFile> {};

// Each of these must end exactly like a missing file: the same box and log line, and nothing sent
// beyond open and close.
TEST_P(DownloadSpecialFileTest, IsRefusedLikeAFileThatCannotBeOpened)
{
    const std::string strPath = GetParam().make(m_folder);

    EXPECT_EQ(RunDownload(NorSettings(strPath, false)), RunOutcome::Failed);

    EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Box: Cannot open " + strPath + "\r\n"});
    EXPECT_EQ(m_view.Logs(), std::vector<std::string>{"Log: Cannot open " + strPath + "\r\n"});
    EXPECT_EQ(Words(), (std::vector<std::string>{"open", "close"}))
        << "nothing may be sent for a file that is no regular file";
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadSpecialFileTest, ::testing::ValuesIn(kSpecialFiles),
                         CaseName<SpecialFile>);

// ---- Block and chunk boundaries ----------------------------------------------------------------

struct Boundary {
    const char* name;
    uint32_t nLength;
    bool bVerify;
    // For example {{64, 2048}, {1, 1}} means 64 writes of 2048 bytes followed by one write of 1
    // byte.
    std::vector<std::pair<size_t, uint32_t>> dataWrites;  // runs of (how many, bytes each)
};

void PrintTo(const Boundary& c, std::ostream* os)
{
    *os << c.name;
}

// Plain runs send whole blocks, while verified runs send 2048-byte chunks and read a 7-byte status
// after each. So 2049 bytes go as one plain write, but verified as 2048 then 1. Empty files send
// no data writes at all.
const Boundary kBoundaries[] = {
    {"EmptyPlain", 0, false, {}},
    {"EmptyVerified", 0, true, {}},
    {"Bytes2049Plain", 2049, false, {{1, 2049}}},
    {"Bytes2049Verified", 2049, true, {{1, 2048}, {1, 1}}},
    {"OneBlockPlain", 131072, false, {{1, 131072}}},
    {"OneBlockVerified", 131072, true, {{64, 2048}}},
    {"OneBlockAndABytePlain", 131073, false, {{1, 131072}, {1, 1}}},
    {"OneBlockAndAByteVerified", 131073, true, {{64, 2048}, {1, 1}}},
    {"Bytes300000Plain", 300000, false, {{2, 131072}, {1, 37856}}},
    {"Bytes300000Verified", 300000, true, {{146, 2048}, {1, 992}}},
};

class DownloadBoundaryTest : public DownloadTest, public ::testing::WithParamInterface<Boundary> {};

TEST_P(DownloadBoundaryTest, SendsTheFileInBlocksAndChunksAndTheFlashHoldsIt)
{
    const Boundary& c = GetParam();
    // The pattern depends on the length, so rows of different lengths write different bytes.
    std::vector<uint8_t> bytes = TestPattern(c.nLength, c.nLength);
    const std::string strPath = m_folder.WriteFile("data.bin", bytes);

    EXPECT_EQ(RunDownload(NorSettings(strPath, c.bVerify)), RunOutcome::Completed);

    std::vector<std::string> expected = OpeningWords();
    // Expands each (count, bytes) run into its words, adding an R7 after every write when
    // verifying.
    for (const auto& [nTimes, nBytes] : c.dataWrites) {
        const std::vector<std::string> one =
            c.bVerify ? std::vector<std::string>{"W" + std::to_string(nBytes), "R7"}
                      : std::vector<std::string>{"W" + std::to_string(nBytes)};
        expected = Concat(expected, Repeat(one, nTimes));
    }
    // Every expected run ends with the final command and Close, the answer being Yes by default.
    expected = Concat(expected, {"W8", "close"});
    EXPECT_EQ(Words(), expected);

    EXPECT_EQ(m_device.DataBytes(), c.nLength);
    EXPECT_EQ(m_device.ReadFlash(sim::Flash::Nor, 0xC000, c.nLength), bytes)
        << "the flash does not hold the file at its address";
    // The bytes just before 0xC000 and just past the file's end must still read 0xFF, so nothing
    // was written outside the file's range.
    EXPECT_EQ(m_device.ReadFlash(sim::Flash::Nor, 0xBFFF, 1), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(m_device.ReadFlash(sim::Flash::Nor, 0xC000 + c.nLength, 1),
              std::vector<uint8_t>{0xFF});
    // Logs()[2] is the size line, the third of the data-phase lines.
    EXPECT_EQ(m_view.Logs()[2], "Log: Size: " + std::to_string(c.nLength) + "Byte\r\n");
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadBoundaryTest, ::testing::ValuesIn(kBoundaries),
                         CaseName<Boundary>);

// An empty file sends no data and shows no Size or Time labels, yet still takes the 500 ms pause
// and asks. Answering No also leaves out the final command.
TEST_F(DownloadTest, EmptyFileCompletesAtOnceAfterThePause)
{
    const std::string strPath = m_folder.WriteFile("empty.bin", {});
    m_view.bAnswerYes = false;

    EXPECT_EQ(RunDownload(NorSettings(strPath, true)), RunOutcome::Completed);

    EXPECT_EQ(m_view.events,
              Concat({"StopButton", "Range: 0-0", "Step: 1", "Pos: 0", "ShowText: 1",
                      "Log: Func: Download\r\n", "Log: File: " + strPath + "\r\n",
                      "Log: Size: 0Byte\r\n", "Sleep: 500", "Log: Download Time: 0 sec\r\n",
                      "Log:  = Complete =\r\n", "Ask: Download Time: 0 sec\r\n"},
                     RestoredPageEvents()));
    // No data writes and no W8, only the opening words and Close.
    EXPECT_EQ(Words(), Concat(OpeningWords(), {"close"}));
    EXPECT_EQ(Hex(InfoPacket()), "21 00 00 C0 00 00 00 00 00 00 01");
    ExpectCleanEnd();
}

// ---- The request for each flash type -----------------------------------------------------------

struct InfoCase {
    const char* name;
    DownloadTarget target;
    uint32_t dwAddress;
    bool bVerify;
    const char* info;
    // With no flash type the run never writes a flash, so nothing can be read back.
    std::optional<sim::Flash> flash;  // none: no flash type is set
};

void PrintTo(const InfoCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds the flash choice from three flags and a channel. The default channel is 0.
DownloadTarget Target(bool bNand, bool bNor, bool bSpi, uint8_t byChannel = 0)
{
    DownloadTarget target;
    target.bNandFlash = bNand;
    target.bNorFlash = bNor;
    target.bSpiFlash = bSpi;
    target.byChannel = byChannel;
    return target;
}

// Each row pairs a flash choice, address and mode with the hex of the request the device must
// receive. With both NAND and NOR set, the NAND row's request is expected.
const InfoCase kInfoCases[] = {
    {"NorVerified", Target(false, true, false), 0x0000C000, true,
     "21 00 00 C0 00 00 E0 93 04 00 01", sim::Flash::Nor},
    {"NorAtItsLowestAddress", Target(false, true, false), 0x8000, false,
     "21 00 00 80 00 00 E0 93 04 00 00", sim::Flash::Nor},
    {"NandAtZero", Target(true, false, false), 0, true, "11 00 00 00 00 00 E0 93 04 00 01",
     sim::Flash::Nand},
    {"NandSendsNoChannel", Target(true, false, false, 1), 0x20000, false,
     "11 00 00 00 02 00 E0 93 04 00 00", sim::Flash::Nand},
    {"SpiChannel0AtZero", Target(false, false, true, 0), 0, true,
     "41 00 00 00 00 00 E0 93 04 00 01", sim::Flash::Spi0},
    {"SpiChannel1", Target(false, false, true, 1), 0x00123456, false,
     "41 01 56 34 12 00 E0 93 04 00 00", sim::Flash::Spi1},
    {"NandIsTestedBeforeNor", Target(true, true, false), 0x20000, false,
     "11 00 00 00 02 00 E0 93 04 00 00", sim::Flash::Nand},
    {"NoFlashTypeSendsCommandZero", Target(false, false, false, 1), 0x20000, false,
     "00 00 00 00 02 00 E0 93 04 00 00", std::nullopt},
};

class DownloadInfoTest : public DownloadTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(DownloadInfoTest, RequestNamesTheFlashAddressSizeAndMode)
{
    const InfoCase& c = GetParam();
    // The 300000-byte file goes as three plain blocks or as 147 verified chunks, so each row also
    // checks a multi-block transfer into the chosen flash.
    const std::vector<uint8_t> bytes = TestPattern(kFileLength);
    DownloadSettings settings;
    settings.strPath = m_folder.WriteFile("data.bin", bytes);
    settings.dwAddress = c.dwAddress;
    settings.target = c.target;
    settings.bVerify = c.bVerify;

    EXPECT_EQ(RunDownload(settings), RunOutcome::Completed);

    EXPECT_EQ(Hex(InfoPacket()), c.info);
    // The file must be found in the flash the request chose, starting at the row's address.
    if (c.flash) {
        EXPECT_EQ(m_device.ReadFlash(*c.flash, c.dwAddress, kFileLength), bytes)
            << "the file did not land in the chosen flash at the address";
    }
    // The protocol check is left out for the row with no flash type, where the device rightly
    // complains.
    ExpectCleanEnd(c.flash.has_value());
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadInfoTest, ::testing::ValuesIn(kInfoCases),
                         CaseName<InfoCase>);

// ---- Stop ----------------------------------------------------------------------------------------

class DownloadStopTest : public DownloadTest, public ::testing::WithParamInterface<bool> {};

// Whatever the mode, the only data write must be the stop packet. No data byte must arrive, and
// only the three data-phase log lines appear.
TEST_P(DownloadStopTest, StopBeforeTheFirstBlockSendsOnlyTheStopPacket)
{
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(kFileLength));
    m_nStopFlag = 1;  // clicked during the handshake

    EXPECT_EQ(RunDownload(NorSettings(strPath, GetParam())), RunOutcome::Stopped);

    EXPECT_EQ(Words(), Concat(OpeningWords(), {"W2048", "close"}));
    // The stop packet is 2048 zero bytes with the 20-byte stop text at its start. calls[5] is the
    // first write after open and the four opening transfers.
    std::vector<uint8_t> stopPacket(2048, 0);
    std::memcpy(stopPacket.data(), "KX905_DOWNLOAD_STOP!", 20);
    EXPECT_EQ(m_device.Calls()[5].bytes, stopPacket);
    EXPECT_TRUE(m_device.StopReceived());
    EXPECT_EQ(m_device.DataBytes(), 0u);
    EXPECT_EQ(m_view.Logs(), DataLogs(strPath, kFileLength)) << "no time line after a stop";
    EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Box: Stop, File Download!"});
    EXPECT_EQ(m_nStopFlag.load(), 0) << "the stop flag must be cleared once the stop was sent";
    ExpectCleanEnd();
}

TEST_P(DownloadStopTest, StopMidStreamTakesThePlaceOfTheNextBlock)
{
    const bool bVerify = GetParam();
    const std::vector<uint8_t> bytes = TestPattern(kFileLength);
    const std::string strPath = m_folder.WriteFile("data.bin", bytes);
    // The "Size: 128 / " label appears once block 0, 128 KiB, has gone. Setting the flag then
    // makes the next step the stop packet instead of block 1.
    m_view.onEvent = [this](const std::string& strEvent) {
        if (strEvent.rfind("Size: 128 / ", 0) == 0) {
            m_nStopFlag = 1;  // clicked while block 1 would be on its way
        }
    };

    EXPECT_EQ(RunDownload(NorSettings(strPath, bVerify)), RunOutcome::Stopped);

    // Block 0 is one 131072-byte write when plain, or 64 chunk and status pairs when verified.
    const std::vector<std::string> firstBlock =
        bVerify ? Repeat({"W2048", "R7"}, 64) : std::vector<std::string>{"W131072"};
    EXPECT_EQ(Words(), Concat(Concat(OpeningWords(), firstBlock), {"W2048", "close"}))
        << "the stop packet must follow the last status of block 0, and nothing after it";
    EXPECT_TRUE(m_device.StopReceived());
    // Exactly block 0 reached the flash, and nothing of block 1.
    EXPECT_EQ(m_device.ReadFlash(sim::Flash::Nor, 0xC000, kBlock),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + kBlock));
    EXPECT_EQ(m_device.DataBytes(), kBlock);
    EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Box: Stop, File Download!"});
    EXPECT_EQ(m_nStopFlag.load(), 0);
    ExpectCleanEnd();
}

// Names the two cases Plain and Verified.
INSTANTIATE_TEST_SUITE_P(Download, DownloadStopTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "Verified" : "Plain");
                         });

TEST_F(DownloadTest, StopFromAnotherThreadLandsOnABlockBoundary)
{
    // A 16-block verified file. Transfer 20 is 4 + 16, the write of chunk 8, well inside block 0's
    // 64 chunks.
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(16 * kBlock));
    // The download waits well inside block 0 while another thread clicks Stop.
    TransferGate gate;
    sim::Script script;
    script.onTransfer = gate.HoldAt(20);
    std::thread stopper([this, &gate] {
        // If the download never reaches the held transfer, the wait returns false and no stop is
        // set. Release is called either way so the download is never left held.
        if (gate.WaitUntilHeld()) {
            m_nStopFlag.store(1);
        }
        gate.Release();
    });

    EXPECT_EQ(RunDownload(NorSettings(strPath, true), script), RunOutcome::Stopped);
    gate.Release();  // a download that never came to the transfer ends the stopper's wait
    // Both Release calls happen before join, so the stopper cannot block forever.
    stopper.join();

    EXPECT_TRUE(m_device.StopReceived());
    // The stop is only acted on after block 0 has finished, so exactly one block's bytes arrive.
    EXPECT_EQ(m_device.DataBytes(), kBlock) << "the stop cut block 0, or came only after block 1";
    const std::vector<std::string> words = Words();
    ASSERT_GE(words.size(), 3u);
    // The words end with "R7", "W2048", "close": the stop packet follows the status of the last
    // chunk of block 0.
    EXPECT_EQ(words[words.size() - 3], "R7") << "the stop packet must follow a chunk's status";
    EXPECT_EQ(m_nStopFlag.load(), 0);
    ExpectCleanEnd();
}

TEST_F(DownloadTest, StopDuringTheLastBlockHasNoEffect)
{
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(kFileLength));
    sim::Script script;
    script.onTransfer = [this](size_t nTransfer) {
        // Plain transfers 4, 5 and 6 are the three blocks, so 6 is the last one. After it no block
        // is left for the stop packet to replace.
        if (nTransfer == 6) {  // the last block's transfer
            m_nStopFlag = 1;
        }
    };

    EXPECT_EQ(RunDownload(NorSettings(strPath, false), script), RunOutcome::Completed);

    EXPECT_FALSE(m_device.StopReceived());
    EXPECT_EQ(m_device.DataBytes(), kFileLength);
    EXPECT_EQ(m_nStopFlag.load(), 1) << "the next click on Download clears it, not this run";
    ExpectCleanEnd();
}

// ---- Progress and labels -----------------------------------------------------------------------

struct ProgressCase {
    // How many 128 KiB blocks the sparse file has.
    uint32_t nBlocks;
    int nRangeMax;
    // With bStepIt the test also counts one StepIt event per block.
    bool bStepIt;                                        // StepIt per block rather than SetPos
    // Index into the events after the first three, paired with the position expected after that
    // block.
    std::vector<std::pair<size_t, int>> positionsAfter;  // block index -> position
};

void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.nBlocks << " blocks";
}

class DownloadProgressTest : public DownloadTest,
                             public ::testing::WithParamInterface<ProgressCase> {};

// The bar is set up with a range, a step and position 0, gets one update per block and is reset to
// 0 at the end. The range is capped at 100 steps.
TEST_P(DownloadProgressTest, BarCountsBlocksUpToAHundredSteps)
{
    const ProgressCase& c = GetParam();
    // Sparse, so even 150 blocks (about 19 MiB) take almost no disk space.
    const std::string strPath = m_folder.WriteSparseFile("data.bin", uint64_t{c.nBlocks} * kBlock);
    sim::Script script;
    // The data is not kept by the simulated device, so the large runs do not fill its memory. The
    // byte count is still checked below.
    script.bKeepData = false;

    EXPECT_EQ(RunDownload(NorSettings(strPath, false), script), RunOutcome::Completed);

    const std::vector<std::string> bar = m_view.Only({"Range: ", "Step: ", "Pos: ", "StepIt"});
    // Three setup events, one event per block and the final reset, for example 3 + 150 + 1 = 154
    // for 150 blocks.
    ASSERT_EQ(bar.size(), 3 + c.nBlocks + 1);
    EXPECT_EQ(std::vector<std::string>(bar.begin(), bar.begin() + 3),
              (std::vector<std::string>{"Range: 0-" + std::to_string(c.nRangeMax), "Step: 1",
                                        "Pos: 0"}));
    EXPECT_EQ(bar.back(), "Pos: 0") << "the bar must be reset at the end";
    if (c.bStepIt) {
        EXPECT_EQ(std::count(bar.begin(), bar.end(), "StepIt"), c.nBlocks);
    }
    // For 150 blocks the expected positions fit block × 100 / blocks + 1 in integer arithmetic: 0
    // → 1, 1 → 1, 2 → 2, 149 → 100.
    for (const auto& [nBlock, nPos] : c.positionsAfter) {
        EXPECT_EQ(bar[3 + nBlock], "Pos: " + std::to_string(nPos)) << "after block " << nBlock;
    }
    EXPECT_EQ(m_device.DataBytes(), uint64_t{c.nBlocks} * kBlock);
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadProgressTest,
                         ::testing::Values(ProgressCase{3, 3, true, {}},
                                           ProgressCase{100, 100, false,
                                                        {{0, 1}, {1, 2}, {50, 51}, {99, 100}}},
                                           ProgressCase{150, 100, false,
                                                        {{0, 1}, {1, 1}, {2, 2}, {149, 100}}}),
                         [](const ::testing::TestParamInfo<ProgressCase>& p) {
                             return "Blocks" + std::to_string(p.param.nBlocks);
                         });

// Kbyte figures are whole KiB rounded down: 131072 / 1024 = 128, and 300000 / 1024 = 292.97 gives
// 292. Moving the fake clock 65 s and then 600 s past 1000 gives " 1:05" and "10:00", with minutes
// padded to two places.
TEST_F(DownloadTest, LabelsShowKbytesAndPaddedMinutes)
{
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(kFileLength));
    m_view.onEvent = [this](const std::string& strEvent) {
        if (strEvent == "Size: 128 / 292 Kbyte") {
            m_clock.nNow = 1000 + 65;
        } else if (strEvent == "Size: 256 / 292 Kbyte") {
            m_clock.nNow = 1000 + 600;
        }
    };

    EXPECT_EQ(RunDownload(NorSettings(strPath, false)), RunOutcome::Completed);

    // After the last block the time stays at 10:00. The last pair is the labels' reset state at
    // the end of the run.
    EXPECT_EQ(m_view.Only({"Size: ", "Time: "}),
              (std::vector<std::string>{"Size: 128 / 292 Kbyte", "Time:  1:05",
                                        "Size: 256 / 292 Kbyte", "Time: 10:00",
                                        "Size: 292 / 292 Kbyte", "Time: 10:00",
                                        "Size: 0 / 0Kbyte", "Time: 0:00"}));
    // The time is taken before the 500 ms pause, which therefore never counts into it.
    EXPECT_EQ(m_view.Only({"Sleep: ", "Ask: "}),
              (std::vector<std::string>{"Sleep: 500", "Ask: Download Time: 600 sec\r\n"}));
    EXPECT_EQ(m_view.Logs().back(), "Log:  = Complete =\r\n");
}

// 3 << 30 = 3221225472 bytes, beyond 2^31 - 1, so a signed 32-bit count would print a negative
// size. The stop flag ends the run before any data is sent.
TEST_F(DownloadTest, SizeLineOfAFileOver2GiBIsNotNegative)
{
    const std::string strPath = m_folder.WriteSparseFile("large.bin", 3ull << 30);
    m_nStopFlag = 1;

    EXPECT_EQ(RunDownload(NorSettings(strPath, false)), RunOutcome::Stopped);

    EXPECT_EQ(m_view.Logs()[2], "Log: Size: 3221225472Byte\r\n");
    EXPECT_EQ(Hex(InfoPacket()), "21 00 00 C0 00 00 00 00 00 C0 00");
    ExpectCleanEnd();
}

// ---- The final command ---------------------------------------------------------------------------

struct FinalCase {
    uint32_t nLength;
    bool bVerify;
    // The expected final packet as hex.
    const char* final;
};

void PrintTo(const FinalCase& c, std::ostream* os)
{
    *os << c.nLength << " bytes";
}

class DownloadFinalTest : public DownloadTest, public ::testing::WithParamInterface<FinalCase> {};

// The file's first four bytes are set to a known head. A file shorter than four bytes gets only as
// many as it has, so the head bytes beyond it read 00 in the final packet.
TEST_P(DownloadFinalTest, YesSendsTheFinalCommandWithTheFileHead)
{
    const FinalCase& c = GetParam();
    std::vector<uint8_t> bytes = TestPattern(c.nLength);
    const uint8_t head[] = {0xA1, 0xB2, 0xC3, 0xD4};
    std::copy_n(head, std::min<size_t>(4, bytes.size()), bytes.begin());
    const std::string strPath = m_folder.WriteFile("data.bin", bytes);

    EXPECT_EQ(RunDownload(NorSettings(strPath, c.bVerify)), RunOutcome::Completed);

    EXPECT_EQ(Hex(m_device.FinalPacket()), c.final);
    const std::vector<std::string> words = Words();
    // The final command must come right before Close, with no status read after it.
    EXPECT_EQ(std::vector<std::string>(words.end() - 2, words.end()),
              (std::vector<std::string>{"W8", "close"}))
        << "nothing may be read after the final command";
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Download, DownloadFinalTest,
    ::testing::Values(FinalCase{0, false, "13 00 00 00 00 00 00 00"},
                      FinalCase{2, true, "13 00 00 00 A1 B2 00 00"},
                      FinalCase{3, false, "13 00 00 00 A1 B2 C3 00"},
                      FinalCase{4, true, "13 00 00 00 A1 B2 C3 D4"},
                      FinalCase{kFileLength, true, "13 00 00 00 A1 B2 C3 D4"},
                      FinalCase{kFileLength, false, "13 00 00 00 A1 B2 C3 D4"}),
    [](const ::testing::TestParamInfo<FinalCase>& p) {
        return "Bytes" + std::to_string(p.param.nLength) +
               (p.param.bVerify ? "Verified" : "Plain");
    });

// With No, the run still completes, but only the opening words, the three blocks and Close reach
// the device.
TEST_F(DownloadTest, AnsweringNoSendsNoFinalCommand)
{
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(kFileLength));
    m_view.bAnswerYes = false;

    EXPECT_EQ(RunDownload(NorSettings(strPath, false)), RunOutcome::Completed);

    EXPECT_EQ(Words(), Concat(OpeningWords(), {"W131072", "W131072", "W37856", "close"}));
    EXPECT_TRUE(m_device.FinalPacket().empty());
    ExpectCleanEnd();
}

// The file's head is changed on the "Ask:" event, after every block has gone. The final command
// must still carry the old head that the flash holds.
TEST_F(DownloadTest, FinalCommandCarriesTheHeadThatWasSentNotOneReadAgain)
{
    std::vector<uint8_t> bytes = TestPattern(kFileLength);
    const uint8_t head[] = {0xA1, 0xB2, 0xC3, 0xD4};
    std::copy_n(head, 4, bytes.begin());
    const std::string strPath = m_folder.WriteFile("data.bin", bytes);
    // While the question is open, another program writes a new head into the file.
    m_view.onEvent = [&strPath](const std::string& strEvent) {
        if (strEvent.rfind("Ask: ", 0) == 0) {
            OverwriteInPlace(strPath, 0, {0x11, 0x22, 0x33, 0x44});
        }
    };

    EXPECT_EQ(RunDownload(NorSettings(strPath, false)), RunOutcome::Completed);

    EXPECT_EQ(Hex(m_device.FinalPacket()), "13 00 00 00 A1 B2 C3 D4")
        << "the final command does not carry the head of the data the flash holds";
    ExpectCleanEnd();
}

// ---- A file that another program changes while it streams -----------------------------------

struct FileChange {
    const char* name;
    bool bVerify;
    // Transfer indices count from the first transfer after Open, as in the script's other hooks.
    size_t nAtTransfer;  // the change comes just before this transfer
    // Changes the file at the given path while it streams.
    void (*change)(const std::string& strPath);
};

void PrintTo(const FileChange& c, std::ostream* os)
{
    *os << c.name;
}

// Plain transfer 5 is block 1, and 6 is the last block. Verified transfer 100 is 4 + 96, the write
// of chunk 48 in block 0. The Grows rows append bytes past the 300000 the run measured at the
// start.
const FileChange kFileChanges[] = {
    {"RewrittenInPlace", false, 5,
     [](const std::string& strPath) { OverwriteInPlace(strPath, 0, TestPattern(kFileLength, 9)); }},
    {"RewrittenInPlaceVerified", true, 100,
     [](const std::string& strPath) { OverwriteInPlace(strPath, 0, TestPattern(kFileLength, 9)); }},
    {"Grows", false, 5,
     [](const std::string& strPath) { OverwriteInPlace(strPath, kFileLength, TestPattern(5000, 9)); }},
    {"GrowsAfterTheLastBlock", false, 6,
     [](const std::string& strPath) { OverwriteInPlace(strPath, kFileLength, {0x42}); }},
};

class DownloadFileChangeTest : public DownloadTest,
                               public ::testing::WithParamInterface<FileChange> {};

TEST_P(DownloadFileChangeTest, FailsInsteadOfReportingComplete)
{
    const FileChange& c = GetParam();
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(kFileLength));
    // A change in the same clock tick as the file's creation must still show in its times.
    SetModificationTimeLongAgo(strPath);
    sim::Script script;
    // The script calls this before each transfer with its index, so the change lands while the
    // chosen transfer is under way.
    script.onTransfer = [&c, &strPath](size_t nTransfer) {
        if (nTransfer == c.nAtTransfer) {
            c.change(strPath);
        }
    };

    EXPECT_EQ(RunDownload(NorSettings(strPath, c.bVerify), script), RunOutcome::Failed);

    EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Box: Error, Cannot Download!"})
        << "a flash of half old, half new data was reported otherwise";
    EXPECT_EQ(m_view.Logs(), DataLogs(strPath, kFileLength)) << "no time and no Complete line";
    // No Sleep event means the run failed before the 500 ms pause that comes after a complete
    // transfer.
    EXPECT_TRUE(m_view.Only({"Sleep: "}).empty()) << "the failure must not wait for the pause";
    EXPECT_TRUE(m_device.FinalPacket().empty());
    EXPECT_EQ(Words().back(), "close");
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadFileChangeTest, ::testing::ValuesIn(kFileChanges),
                         CaseName<FileChange>);

// ---- A change of what the file system keeps about the file, not of its bytes ------------------
//
// Each of these moves the file's change time while the bytes stay as they went to the device:
// backup tools add hard links, editors rename to and fro or save what they loaded, and file
// managers touch modes and times.

struct MetadataChange {
    const char* name;
    // Changes what the file system keeps about the file at the given path while leaving its bytes
    // as they are.
    void (*change)(const std::string& strPath);
};

void PrintTo(const MetadataChange& c, std::ostream* os)
{
    *os << c.name;
}

// Each change moves at least the file's change time. ASSERT works inside these lambdas because
// they return void.
const MetadataChange kMetadataChanges[] = {
    {"ModeChanged", [](const std::string& strPath) { ASSERT_EQ(::chmod(strPath.c_str(), 0400), 0); }},
    {"SecondHardLinkMade",
     [](const std::string& strPath) { ASSERT_EQ(::link(strPath.c_str(), (strPath + ".bak").c_str()), 0); }},
    {"RenamedAwayAndBack",
     [](const std::string& strPath) {
         const std::string strAway = strPath + ".moving";
         ASSERT_EQ(::rename(strPath.c_str(), strAway.c_str()), 0);
         ASSERT_EQ(::rename(strAway.c_str(), strPath.c_str()), 0);
     }},
    {"SameTimesSetAgain",
     [](const std::string& strPath) {
         struct stat st {};
         ASSERT_EQ(::stat(strPath.c_str(), &st), 0);
         // Sets the access and modification times to the values they already have. Only the change
         // time moves.
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, strPath.c_str(), times, 0), 0);
     }},
    // This one moves the modification time as well, and still leaves the bytes as they were.
    {"SameBytesWrittenAgain",
     [](const std::string& strPath) { OverwriteInPlace(strPath, 0, TestPattern(kFileLength)); }},
};

class DownloadMetadataChangeTest : public DownloadTest,
                                   public ::testing::WithParamInterface<MetadataChange> {};

TEST_P(DownloadMetadataChangeTest, CompletesForTheBytesAreThoseSent)
{
    const MetadataChange& c = GetParam();
    const std::vector<uint8_t> bytes = TestPattern(kFileLength);
    const std::string strPath = m_folder.WriteFile("data.bin", bytes);
    // Long ago, so that whatever the change does to the times shows.
    SetModificationTimeLongAgo(strPath);
    // The stamp from before the run, compared afterwards to prove that the change left a trace.
    FileStamp before;
    ASSERT_TRUE(StampOfPath(strPath, before));
    sim::Script script;
    script.onTransfer = [&c, &strPath](size_t nTransfer) {
        if (nTransfer == 5) {  // the second block on its way
            c.change(strPath);
        }
    };

    EXPECT_EQ(RunDownload(NorSettings(strPath, false), script), RunOutcome::Completed)
        << "the device got every byte of the file, and the user was told it did not";

    FileStamp after;
    ASSERT_TRUE(StampOfPath(strPath, after));
    // Without a visible trace, a Completed result would not show that such changes are tolerated.
    EXPECT_FALSE(after.IsUnchangedSince(before)) << "the change left no trace: the case proves nothing";
    EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Ask: Download Time: 0 sec\r\n"});
    EXPECT_EQ(m_view.Logs(), Concat(DataLogs(strPath, kFileLength),
                                    {"Log: Download Time: 0 sec\r\n", "Log:  = Complete =\r\n"}));
    EXPECT_EQ(m_device.ReadFlash(sim::Flash::Nor, 0xC000, kFileLength), bytes);
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadMetadataChangeTest, ::testing::ValuesIn(kMetadataChanges),
                         CaseName<MetadataChange>);

// A file cut short while it streams: the run fails at the first block the file cannot fill,
// and sends nothing of that block.
struct FileShrink {
    const char* name;
    bool bVerify;
    size_t nAtTransfer;                 // block 1 on its way: the file now ends at 270000 bytes
    std::vector<std::string> words;     // everything the device saw
};

void PrintTo(const FileShrink& c, std::ostream* os)
{
    *os << c.name;
}

// Plain, the truncation comes while block 1 streams. Blocks 0 and 1 (262144 bytes) fit within
// 270000, but block 2 cannot be filled. Verified transfer 140 is 4 + 136, the write of chunk 68 in
// block 1, so 128 chunk pairs go before the run fails.
const FileShrink kFileShrinks[] = {
    {"Plain", false, 5, Concat(OpeningWords(), {"W131072", "W131072", "close"})},
    // The file ends 7856 bytes into block 2: not one chunk of that block goes.
    {"Verified", true, 140, Concat(Concat(OpeningWords(), Repeat({"W2048", "R7"}, 2 * 64)), {"close"})},
};

class DownloadFileShrinkTest : public DownloadTest,
                               public ::testing::WithParamInterface<FileShrink> {};

TEST_P(DownloadFileShrinkTest, FailsAndSendsNothingOfTheBlockItCannotFill)
{
    const FileShrink& c = GetParam();
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(kFileLength));
    sim::Script script;
    script.onTransfer = [&c, &strPath](size_t nTransfer) {
        if (nTransfer == c.nAtTransfer) {  // someone cuts the end off the file
            // 270000 bytes is 7856 past the end of block 1.
            ASSERT_EQ(::truncate(strPath.c_str(), 270000), 0);
        }
    };

    EXPECT_EQ(RunDownload(NorSettings(strPath, c.bVerify), script), RunOutcome::Failed)
        << "a file cut short was reported complete";

    EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Box: Error, Cannot Download!"});
    EXPECT_EQ(Words(), c.words) << "the device was sent data of a block the file could not fill";
    // Exactly two full blocks, 262144 bytes, reached the device.
    EXPECT_EQ(m_device.DataBytes(), 2u * kBlock);
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadFileShrinkTest, ::testing::ValuesIn(kFileShrinks),
                         CaseName<FileShrink>);

// ---- A rewrite that the file's time stamps cannot show -----------------------------------------
//
// A program that writes into a file through a shared mapping on tmpfs moves neither of the
// file's times once the mapped pages have been written to: the first write to each page moves
// them, later ones find the page writable and go straight into it. A rewrite of the same length
// then leaves the file's length and both its times as they were, and only its bytes tell, as a
// rewrite within the second of the file's last write does on a file system of whole-second time
// stamps (ext2 with 128-byte inodes; FAT has two seconds), but whatever the clock says.

// Another program's shared, writable mapping of a whole file, each page written once already.
class SharedMapping {
public:
    // Opens the file for reading and writing, maps it whole and shared, then closes the
    // descriptor. On an empty file or any failure m_pBytes stays null and Ok() is false.
    explicit SharedMapping(const std::string& strPath)
    {
        const int fd = ::open(strPath.c_str(), O_RDWR | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        void* pMapped =
            ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);  // the mapping holds the file
        if (pMapped == MAP_FAILED) {
            return;
        }
        m_pBytes = static_cast<uint8_t*>(pMapped);
        m_nLength = static_cast<size_t>(st.st_size);
        // Every page gets one write before the download starts, so later writes through the
        // mapping move neither of the file's times.
        const auto nPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        for (size_t nOffset = 0; nOffset < m_nLength; nOffset += nPage) {
            // The volatile pointer keeps the compiler from dropping the self-assignment, so each
            // page really is written.
            volatile uint8_t* pByte = m_pBytes + nOffset;
            *pByte = *pByte;
        }
    }

    // A mapping is unmapped only if it was made.
    ~SharedMapping()
    {
        if (m_pBytes != nullptr) {
            ::munmap(m_pBytes, m_nLength);
        }
    }

    // The object owns the mapping, and a copy would unmap it twice.
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    bool Ok() const { return m_pBytes != nullptr; }

    void Write(size_t nOffset, const std::vector<uint8_t>& bytes)
    {
        // An ASSERT in this void method returns from the method alone, and the bytes past the end
        // are not written.
        ASSERT_LE(nOffset + bytes.size(), m_nLength) << "a rewrite past the file's end";
        std::memcpy(m_pBytes + nOffset, bytes.data(), bytes.size());
    }

private:
    uint8_t* m_pBytes = nullptr;
    size_t m_nLength = 0;
};

// True only if statfs succeeds and reports the tmpfs magic number.
bool IsOnTmpfs(const std::string& strPath)
{
    struct statfs fs {};
    return ::statfs(strPath.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

struct UnstampedRewrite {
    const char* name;
    bool bVerify;
    size_t nAtTransfer;  // the rewrite comes just before this transfer
    // Rewrites the mapped file, given the bytes it was first written with.
    void (*rewrite)(SharedMapping& file, const std::vector<uint8_t>& original);
    RunOutcome outcome;
};

void PrintTo(const UnstampedRewrite& c, std::ostream* os)
{
    *os << c.name;
}

// Returns the complement of nCount bytes from nOffset, so every byte differs from the original;
// for example 0x5A becomes 0xA5.
std::vector<uint8_t> Inverted(const std::vector<uint8_t>& bytes, size_t nOffset, size_t nCount)
{
    std::vector<uint8_t> out(bytes.begin() + static_cast<long>(nOffset),
                             bytes.begin() + static_cast<long>(nOffset + nCount));
    for (uint8_t& b : out) {
        b = static_cast<uint8_t>(~b);
    }
    return out;
}

// Plain transfer 5 is block 1 on its way and 6 the last block. LastBlockRewrittenOnceRead inverts
// the 300000 - 262144 = 37856 bytes of block 2.
const UnstampedRewrite kUnstampedRewrites[] = {
    {"RewrittenWhileItStreams", false, 5,
     [](SharedMapping& file, const std::vector<uint8_t>&) { file.Write(0, TestPattern(kFileLength, 9)); },
     RunOutcome::Failed},
    {"RewrittenWhileItStreamsVerified", true, 100,
     [](SharedMapping& file, const std::vector<uint8_t>&) { file.Write(0, TestPattern(kFileLength, 9)); },
     RunOutcome::Failed},
    // The flash holds the old head; the file now holds another.
    {"OneByteOfTheSentHeadChanges", false, 5,
     [](SharedMapping& file, const std::vector<uint8_t>& original) { file.Write(1, Inverted(original, 1, 1)); },
     RunOutcome::Failed},
    {"LastBlockRewrittenOnceRead", false, 6,
     [](SharedMapping& file, const std::vector<uint8_t>& original) {
         file.Write(2 * kBlock, Inverted(original, 2 * kBlock, kFileLength - 2 * kBlock));
     },
     RunOutcome::Failed},
    // What the flash holds is what the file holds: no reason to fail.
    {"RewrittenWithTheSameBytes", false, 5,
     [](SharedMapping& file, const std::vector<uint8_t>& original) { file.Write(0, original); },
     RunOutcome::Completed},
};

class DownloadUnstampedRewriteTest : public DownloadTest,
                                     public ::testing::WithParamInterface<UnstampedRewrite> {};

TEST_P(DownloadUnstampedRewriteTest, IsJudgedByTheBytesWhenTheFilesTimesDoNotMove)
{
    const UnstampedRewrite& c = GetParam();
    // The file has to live on tmpfs, where the mapping trick holds; elsewhere the test is skipped.
    const TempFolder shm("kx905-download", "/dev/shm");
    ASSERT_TRUE(shm.Ok()) << "cannot make a folder in /dev/shm";
    if (!IsOnTmpfs(shm.Path())) {
        GTEST_SKIP() << "/dev/shm is no tmpfs here";
    }
    const std::string strPath = shm.PathOf("data.bin");
    const std::vector<uint8_t> bytes = TestPattern(kFileLength);
    {
        std::ofstream out(strPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << "cannot write " << strPath;
    }
    SharedMapping file(strPath);
    ASSERT_TRUE(file.Ok()) << "cannot map " << strPath;
    // Stamped after the mapping has written every page, so the times those first writes moved are
    // already included.
    FileStamp written;
    ASSERT_TRUE(StampOfPath(strPath, written));
    sim::Script script;
    script.onTransfer = [&](size_t nTransfer) {
        if (nTransfer == c.nAtTransfer) {
            c.rewrite(file, bytes);
        }
    };

    const RunOutcome outcome = RunDownload(NorSettings(strPath, c.bVerify), script);

    FileStamp rewritten;
    ASSERT_TRUE(StampOfPath(strPath, rewritten));
    // If the rewrite moved a time, the run could have caught it by the time stamps. Then the case
    // would not test judging by the bytes.
    ASSERT_TRUE(rewritten.IsUnchangedSince(written))
        << "the rewrite through the mapping moved the file's times: this case proves nothing";
    EXPECT_EQ(outcome, c.outcome);
    if (c.outcome == RunOutcome::Failed) {
        EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Box: Error, Cannot Download!"})
            << "the flash holds other bytes than the file, and the user was told otherwise";
        EXPECT_EQ(m_view.Logs(), DataLogs(strPath, kFileLength)) << "no time and no Complete line";
        EXPECT_TRUE(m_view.Only({"Sleep: "}).empty()) << "the failure must not wait for the pause";
        EXPECT_TRUE(m_device.FinalPacket().empty());
    } else {
        EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Ask: Download Time: 0 sec\r\n"});
        EXPECT_EQ(m_device.ReadFlash(sim::Flash::Nor, 0xC000, kFileLength), bytes);
    }
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadUnstampedRewriteTest,
                         ::testing::ValuesIn(kUnstampedRewrites), CaseName<UnstampedRewrite>);

// The fault is set for 0xC805, but a plain run reads no status, so nothing reports it.
TEST_F(DownloadTest, PlainModeHearsNoDeviceSideError)
{
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(kFileLength));
    sim::Script script;
    script.verifyFailAddress = 0xC805;  // only a verified download would hear of it

    EXPECT_EQ(RunDownload(NorSettings(strPath, false), script), RunOutcome::Completed);
    EXPECT_EQ(m_view.Boxes(), std::vector<std::string>{"Ask: Download Time: 0 sec\r\n"});
}

// The reply starts with the expected 20-byte text and has a patterned tail instead of zeros. The
// run must still complete.
TEST_F(DownloadTest, HandshakeReplyWithAnyTailIsAccepted)
{
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(2049));
    sim::Script script;
    std::vector<uint8_t> reply = TestPattern(64, 7);
    std::memcpy(reply.data(), "KX905 Update ver:100", 20);
    script.handshakeReply = reply;
    script.byInfoCode = 0xEE;  // whatever the code, 'w' accepts

    EXPECT_EQ(RunDownload(NorSettings(strPath, true), script), RunOutcome::Completed);
    // calls[1] is the one-byte handshake write.
    EXPECT_EQ(Hex(m_device.Calls()[1].bytes), "77");
    ExpectCleanEnd();
}

TEST_F(DownloadTest, SendsTheFileFromAPageAlignedBlock)
{
    // read() fills a block that starts 16 bytes past a page, as a large new[] gives it, at a
    // quarter of the speed: the first download of a session would crawl. A verified block is
    // read whole as well, and each chunk goes from its own place in the block.
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(kFileLength));
    // Both modes run against the same file; each RunDownload resets the device, so the calls are
    // those of that mode's run alone.
    for (const bool bVerify : {false, true}) {
        EXPECT_EQ(RunDownload(NorSettings(strPath, bVerify)), RunOutcome::Completed);
        const std::vector<sim::Call> calls = m_device.Calls();
        size_t nDataWrites = 0;
        uint32_t nFileOffset = 0;  // of the write's first byte
        for (size_t i = 4; i < calls.size(); ++i) {  // behind the handshake and the request
            if (calls[i].kind == sim::Call::Kind::Write && calls[i].nLength != 8) {  // not DL_FINAL
                ++nDataWrites;
                // Subtracting the write's offset within its block gives the address the block
                // starts at. For example, verified chunk 3 of block 1 starts at file offset 131072
                // + 6144; 6144 bytes before its buffer address must be a 4096-byte page boundary.
                const uintptr_t nBlockStart = calls[i].nBufferAddress - nFileOffset % kBlock;
                EXPECT_EQ(nBlockStart % 4096, 0u)
                    << (bVerify ? "verified" : "plain") << " write " << i << " of " << calls[i].nLength
                    << " bytes";
                nFileOffset += calls[i].nLength;
            }
        }
        // Verified: (300000 + 2047) / 2048 = 147 chunk writes. Plain: the three blocks.
        EXPECT_EQ(nDataWrites, bVerify ? (kFileLength + 2047) / 2048 : 3u);
    }
}

// ---- Binding the simulated library by its file name --------------------------------------------

TEST(LoadDllBesideTheProgram, BindsTheFourExportsOfTheLoadedModule)
{
    // BindLibrary loads the library and binds its four exports, collecting any boxes it shows.
    const BoundLibrary library = BindLibrary();

    ASSERT_TRUE(library.bBound);
    EXPECT_TRUE(library.boxes.empty());
    ASSERT_NE(library.hModule, nullptr);
    // Each bound pointer must be the address dlsym finds for that export in the same module.
    EXPECT_EQ(reinterpret_cast<void*>(library.pfnOpenDevice), ::dlsym(library.hModule, "OpenDevice"));
    EXPECT_EQ(reinterpret_cast<void*>(library.pfnWrite), ::dlsym(library.hModule, "Write"));
    EXPECT_EQ(reinterpret_cast<void*>(library.pfnRead), ::dlsym(library.hModule, "Read"));
    EXPECT_EQ(reinterpret_cast<void*>(library.pfnClose), ::dlsym(library.hModule, "Close"));
}

TEST(LoadDllBesideTheProgram, SecondBindingFindsTheLibraryAsTheFirstLeftIt)
{
    sim::IDevice& device = LoadedSimDevice();
    device.Reset({});
    RecordingBox box;
    void* hFirst = nullptr;
    PFN_OPENDEVICE pfnOpen = nullptr;
    // LoadDll takes a list of (function pointer, export name) pairs and reports through the box.
    ASSERT_TRUE(LoadDll(hFirst, FERROLINK_FILE_NAME, {{pfnOpen, "OpenDevice"}}, box));
    // The simulated OpenDevice returns 1 when it opens the device.
    ASSERT_EQ(pfnOpen(0x12), 1);

    void* hSecond = nullptr;
    PFN_CLOSE pfnClose = nullptr;
    ASSERT_TRUE(LoadDll(hSecond, FERROLINK_FILE_NAME, {{pfnClose, "Close"}}, box));

    // A second load of the same file name returns the same handle, so both bindings share the
    // library's state.
    EXPECT_EQ(hSecond, hFirst) << "a second load must give the module already loaded";
    EXPECT_TRUE(device.IsOpen()) << "the library's state did not survive the second binding";
    // Close bound through the second load closes the device that the first load opened.
    pfnClose();
    EXPECT_FALSE(device.IsOpen());
}

TEST(LoadDllBesideTheProgram, NoExportsToBindIsSuccess)
{
    RecordingBox box;
    void* hModule = nullptr;
    // An empty export list still loads the module and shows no box.
    EXPECT_TRUE(LoadDll(hModule, FERROLINK_FILE_NAME, {}, box));
    EXPECT_NE(hModule, nullptr);
    EXPECT_TRUE(box.texts.empty());
}

}  // namespace
