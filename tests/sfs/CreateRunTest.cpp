/*
 * Drives CreateFsRun, which copies the files listed on the FileSystem page into one image file,
 * and checks both what the user is shown and the bytes written. Each test lists files through
 * AddFile into the RecordingView's RowList, runs Create with a base address, and reads the image
 * back, either byte for byte or through WalkImage, which follows the header chain as the device
 * does. FakeClock's first NowSeconds call marks the start of the writing pass, so a test can
 * change a source between the layout and the copy; onEvent callbacks do the same at a chosen
 * report. Refused runs must leave an earlier image alone, and runs cut short once the image is
 * open must leave no image.
 */
#include "sfs/CreateRun.h"

#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"

#include "FailingClose.h"
#include "FileSizeLimit.h"
#include "RecordingReport.h"
#include "FolderNames.h"
#include "SmallDisk.h"
#include "RowList.h"
#include "TempFolder.h"
#include "UnprivilegedFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Every read() of this test program passes through here on its way to the kernel, so that a test
// can count the reads of one size and see which buffers they fill. Reads of other sizes go by
// unseen.
namespace readwatch {

// Size of the reads to record; 0 records nothing, because a read of no bytes is never recorded.
std::atomic<size_t> g_nWatchedSize{0};
// Guards g_buffers against reads made at once from more than one thread.
std::mutex g_mutex;
// Addresses of the buffers the watched reads filled, in call order; a test clears it before its
// run.
std::vector<uintptr_t> g_buffers;

}  // namespace readwatch

// Reaches the kernel through syscall(SYS_read) rather than the name read, which in this program
// would mean this function again.
extern "C" ssize_t read(int fd, void* pBuffer, size_t nCount)
{
    // The size is loaded once per call, so a test that sets it just before a run and back to 0
    // just after sees only that run's reads.
    if (nCount != 0 && nCount == readwatch::g_nWatchedSize.load()) {
        const std::lock_guard<std::mutex> lock(readwatch::g_mutex);
        readwatch::g_buffers.push_back(reinterpret_cast<uintptr_t>(pBuffer));
    }
    return ::syscall(SYS_read, fd, pBuffer, nCount);
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every call the run makes on its report, in order (RecordingReport), the Create run's own as
// "HandOver: <image> <address>" and "Completed".
class RecordingView : public RecordingReport<ICreateReport> {
public:
    RecordingView() { bAnswerYes = false; }

    // Handing out list lets a test edit the rows the run reads, and see the run's removals,
    // through the same object.
    IFileRows& Sources() override { return list; }
    void HandOverImage(const std::string& strPath, const std::string& strAddress) override
    {
        Add("HandOver: " + strPath + " " + strAddress);
    }
    void Completed() override { Add("Completed"); }

    RowList list;
};

// A clock that moves only when told to. The run reads it first when its writing pass starts,
// which is the one moment between the layout and the writing pass: the hook runs there.
class FakeClock : public IWorkerClock {
public:
    // With now at 1000 and tick at 125, calls return 1000, 1125, 1250 in turn; the hook runs once,
    // on the first call, before that time is read.
    int64_t NowSeconds() override
    {
        if (m_nCalls++ == 0 && onWritingPassStart) {
            onWritingPassStart();
        }
        const int64_t n = now;
        now += tick;
        return n;
    }
    void SleepMs(unsigned) override {}

    int64_t now = 1000;
    int64_t tick = 0;
    std::function<void()> onWritingPassStart;

private:
    // Kept per object, so copying a fresh FakeClock over m_clock makes the hook fire again on the
    // next run.
    int m_nCalls = 0;
};

// One entry as a reader on the device finds it by walking the chain from the base.
struct Entry {
    std::string name;
    std::string data;
    // Compares the whole data, while operator<< below prints only its size, so a failed comparison
    // of large files stays short.
    bool operator==(const Entry& o) const { return name == o.name && data == o.data; }
};

std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << "{\"" << e.name << "\", " << e.data.size() << " bytes}";
}

// Reads four bytes at the offset as little-endian: bytes 01 02 03 04 give 0x04030201.
uint32_t Le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    }
    return v;
}

// Walks the image like the device does; a pointer outside the image ends the walk with an
// entry named "<broken>".
std::vector<Entry> WalkImage(const std::string& image, uint32_t dwBase)
{
    std::vector<Entry> entries;
    uint32_t dwAddr = dwBase;
    // The cap of 1000 entries ends a chain whose pointers loop back on themselves.
    while (entries.size() < 1000) {
        // Addresses become offsets by subtracting the base, in 32-bit unsigned arithmetic.
        const uint32_t off = dwAddr - dwBase;
        if (off + 16 > image.size()) {
            entries.push_back({"<broken>", {}});
            break;
        }
        // Each 16-byte header holds, in little-endian 32-bit words, the next header's address, the
        // address of the NUL-terminated name, the data size and the data address.
        const uint32_t next = Le32(image, off), name = Le32(image, off + 4) - dwBase,
                       size = Le32(image, off + 8), data = Le32(image, off + 12) - dwBase;
        // data + size is added in 64 bits, so a size near 4 GB cannot wrap around and pass the
        // check.
        if (name >= image.size() || image.find('\0', name) == std::string::npos ||
            uint64_t{data} + size > image.size()) {
            entries.push_back({"<broken>", {}});
            break;
        }
        entries.push_back({image.substr(name, image.find('\0', name) - name),
                           image.substr(data, size)});
        // A next address of 0 marks the last header.
        if (next == 0) {
            break;
        }
        dwAddr = next;
    }
    return entries;
}

class CreateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test at once if the temporary folder could not be made, before any path inside
        // it is used.
        ASSERT_TRUE(m_folder.Ok());
        m_dir = m_folder.Path();
        // The image sits in the same temporary folder as the sources, so the folder's removal
        // takes both.
        m_image = PathOf("sfs.bin");
    }

    std::string PathOf(const std::string& name) const { return m_folder.PathOf(name); }

    // Writes a file (creating its folder) and lists it on the FileSystem page.
    std::string AddFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = PathOf(name);
        // Lets names such as "sounds/a.adm" bring their own subfolder.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, bytes);
        m_view.list.Add(path);
        return path;
    }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        // The temporary stream writes and closes at the end of the statement, so the file is
        // complete before the run opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file yields an empty string, the same as an empty one.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // Each call builds a new CreateFsRun on the fixture's view and clock, so recorded events pile
    // up across calls unless a test clears them, and the clock keeps counting its calls.
    RunOutcome Create(uint32_t dwBase, bool bAutoMove = false)
    {
        CreateFsRun run(m_view, m_clock);
        return run.Run({m_image, dwBase, bAutoMove});
    }

    std::vector<std::string> Boxes() const { return m_view.Only({"Box: "}); }

    // After a run that could not write its image whole: what went wrong with the hand-over and
    // the source it was copying, or an empty text.
    std::string NothingHandedOverAndSourceClosed(const std::string& source) const
    {
        if (!m_view.Only({"HandOver: "}).empty()) {
            return "a partial image was handed to the Download page";
        }
        ExclusiveFile check;
        // A failed exclusive Read open is taken to mean the run still holds the source.
        if (!check.Open(source, ExclusiveFile::Mode::Read)) {
            return "the source was left open";
        }
        return {};
    }

    TempFolder m_folder{"kx905-sfs"};
    std::string m_dir;
    std::string m_image;
    RecordingView m_view;
    FakeClock m_clock;
};

std::string Bytes(std::initializer_list<int> values)
{
    // Each int becomes one byte; values above 127 go into a signed char but keep the same bit
    // pattern.
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

// ---- the two images every reader of the format knows ----------------------------------------

TEST_F(CreateRunTest, TwoFilesAtBase10000GiveThe45ByteImage)
{
    AddFile("sounds/a.adm", Bytes({0x11, 0x22, 0x33, 0x44, 0x55}));
    AddFile("sounds/bc.snd", Bytes({0xAA, 0xBB, 0xCC}));

    EXPECT_EQ(Create(0x00010000), RunOutcome::Completed);

    const std::string expected = Bytes({
        0x10, 0x00, 0x01, 0x00, 0x20, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x25, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x22, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x01, 0x00,
        0x61, 0x00, 0x62, 0x63, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xAA, 0xBB, 0xCC});
    // Compared whole, so a single byte out of place fails.
    EXPECT_EQ(ReadFile(m_image), expected) << "the device would read a different image";
    EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(CreateRunTest, OneFileNamedToneGivesThe25ByteImage)
{
    // The image below is 25 bytes: one 16-byte header, "tone" and its NUL, then the 4 data bytes.
    AddFile("tone.adm", "\x01\x02\x03\x04");

    EXPECT_EQ(Create(0x00020000), RunOutcome::Completed);

    const std::string expected =
        Bytes({0, 0, 0, 0, 0x10, 0, 0x02, 0, 4, 0, 0, 0, 0x15, 0, 0x02, 0}) + "tone" +
        std::string(1, '\0') + "\x01\x02\x03\x04";
    EXPECT_EQ(ReadFile(m_image), expected);
    // After its only file the label shows file number 0 of 1, until the end resets it.
    EXPECT_THAT(m_view.Only({"Size: "}), ElementsAre("Size: 0 / 1 File", "Size: 0 / 0 File"));
}

// ---- the copy of the sources -------------------------------------------------------------------

// Memory stays bounded whatever the files' sizes. (Where the buffer starts is a matter of
// speed, which sfs_create_bench shows.)
TEST_F(CreateRunTest, CopiesEachSourceThroughOneBufferOfBoundedSize)
{
    // big is two whole chunks plus 5 bytes, so the test expects two reads of the chunk size, while
    // the 5-byte rest and "tiny" go by in reads of other sizes.
    const size_t nChunk = CreateFsRun::kCopyChunk;
    std::string big(2 * nChunk + 5, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        // The i / 4099 term keeps the pattern from repeating every 256 bytes, so a piece copied to
        // the wrong place would show.
        big[i] = static_cast<char>(i * 7 + i / 4099);
    }
    AddFile("big.snd", big);
    AddFile("small.snd", "tiny");
    readwatch::g_buffers.clear();
    readwatch::g_nWatchedSize = nChunk;

    EXPECT_EQ(Create(0), RunOutcome::Completed);
    // Reset before the checks, so ReadFile's own reads below are not recorded.
    readwatch::g_nWatchedSize = 0;

    EXPECT_THAT(WalkImage(ReadFile(m_image), 0), ElementsAre(Entry{"big", big}, Entry{"small", "tiny"}));
    ASSERT_EQ(readwatch::g_buffers.size(), 2u) << "the large file must go in reads of the bounded size";
    // Equal addresses mean the same buffer was filled by both reads.
    EXPECT_EQ(readwatch::g_buffers[0], readwatch::g_buffers[1]) << "one buffer serves the whole copy";
}

// Files that share the copy buffer, fill it to the byte, or straddle its edge: the image must
// hold every file's bytes where its header says, whatever the buffer did with them.
struct BufferEdgeCase {
    const char* name;
    std::vector<size_t> sizes;  // one file per size, named f0, f1, ... (19 bytes of header and name each)
};

void PrintTo(const BufferEdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The layout sizes of kBufferEdges count 19 bytes of header and name per file: with three files, 3
// × 19 = 57 bytes plus the first file's kChunk − 57 make kChunk, where the empty file sits.
constexpr size_t kChunk = CreateFsRun::kCopyChunk;

const BufferEdgeCase kBufferEdges[] = {
    {"OneFileOfExactlyTheBuffer", {kChunk}},
    {"FirstFileEndsExactlyAtTheBufferEnd", {kChunk - 2 * 19, 5}},
    {"FirstFileEndsOneByteShortOfTheBufferEnd", {kChunk - 2 * 19 - 1, 5}},
    {"EmptyFileRightAtTheBufferEnd", {kChunk - 3 * 19, 0, 7}},
    {"LargeSmallLarge", {kChunk + 1, 1, kChunk - 1}},
    {"SmallFilesThatFillTheBufferManyTimes", std::vector<size_t>(700, 4093)},
    {"EmptyFilesOnly", {0, 0, 0}},
};

class CreateRunBufferEdgeTest : public CreateRunTest, public ::testing::WithParamInterface<BufferEdgeCase> {};

TEST_P(CreateRunBufferEdgeTest, EveryFileLandsWhereItsHeaderSays)
{
    std::vector<Entry> expected;
    // Each file's bytes depend on its index and position, so swapped or shifted files differ.
    for (size_t k = 0; k < GetParam().sizes.size(); ++k) {
        std::string bytes(GetParam().sizes[k], '\0');
        for (size_t j = 0; j < bytes.size(); ++j) {
            bytes[j] = static_cast<char>(k * 131 + j * 7 + j / 251);
        }
        // The image keeps the name without its extension, so "f0.snd" is expected back as "f0".
        AddFile(FormatText("f%zu.snd", k), bytes);
        expected.push_back({FormatText("f%zu", k), bytes});
    }

    ASSERT_EQ(Create(0x00020000), RunOutcome::Completed);

    // Compared with == so a failure reports only the message, not thousands of entries.
    EXPECT_TRUE(WalkImage(ReadFile(m_image), 0x00020000) == expected)
        << "the device would find other bytes than the files' under their names";
}

// Names each instance after its case, which must therefore be a valid test name.
INSTANTIATE_TEST_SUITE_P(Images, CreateRunBufferEdgeTest, ::testing::ValuesIn(kBufferEdges),
                         [](const ::testing::TestParamInfo<BufferEdgeCase>& p) { return std::string(p.param.name); });

// ---- what the user sees -------------------------------------------------------------------

TEST_F(CreateRunTest, EmptyListShowsOnlyItsMessageAndLeavesTheImageAlone)
{
    // An earlier image that a run with nothing listed must leave byte for byte as it is.
    WriteFile(m_image, "earlier image");

    // A run with nothing listed still ends as Completed, showing its message box and nothing else.
    EXPECT_EQ(Create(0), RunOutcome::Completed);

    EXPECT_THAT(m_view.events, ElementsAre("Box: Can't Create File List!"));
    EXPECT_EQ(ReadFile(m_image), "earlier image");
}

TEST_F(CreateRunTest, ThreeFilesReportEachFileInTurnThenTheEndState)
{
    const std::string a = AddFile("snd/a.adm", "AAAA");
    AddFile("snd/empty.snd", "");
    AddFile("snd/50%.snd", "%s%d");  // a '%' must reach the log as it is

    EXPECT_EQ(Create(0x00020000), RunOutcome::Completed);

    // Range runs from 0 to the file count; after each file Size shows that file's index out of the
    // total, and the last reports reset the labels.
    EXPECT_THAT(m_view.events,
                ElementsAre("Range: 0-3", "Step: 1", "Pos: 0", "ShowText: 1",
                            "Log:  >> a.adm Add!!\r\n", "StepIt", "Size: 0 / 3 File", "Time: 0:00",
                            "Log:  >> empty.snd Add!!\r\n", "StepIt", "Size: 1 / 3 File", "Time: 0:00",
                            "Log:  >> 50%.snd Add!!\r\n", "StepIt", "Size: 2 / 3 File", "Time: 0:00",
                            "Pos: 0", "Size: 0 / 0 File", "Time: 0:00",
                            "Log: \r\n -> Completed!!\r\n", "Completed"));
    EXPECT_THAT(WalkImage(ReadFile(m_image), 0x00020000),
                ElementsAre(Entry{"a", "AAAA"}, Entry{"empty", ""}, Entry{"50%", "%s%d"}));
    // Only three rows: a run without Auto Move takes none out.
    EXPECT_EQ(m_view.list.Paths().size(), 3u) << "Auto Move off must leave the list as it was";
}

// The window wakes once per bracket: a run that reported call by call would spend far longer
// in the window's event loop than in its copies of small files.
TEST_F(CreateRunTest, WhatTheUserSeesOfEachFileIsReportedInOneBatch)
{
    AddFile("a.snd", "a");
    AddFile("b.snd", "bb");
    // With batches recorded, each bracket the run opens appears between "Batch {" and "}", and
    // onRemove records each row removal where it falls in its bracket.
    m_view.bRecordBatches = true;
    m_view.list.onRemove = [this] { m_view.Add("RemoveRow"); };

    EXPECT_EQ(Create(0x00020000, true), RunOutcome::Completed);

    // The hand-over falls between the per-file brackets and the end-state bracket, outside any
    // bracket.
    EXPECT_THAT(m_view.events,
                ElementsAre("Batch {", "Range: 0-2", "Step: 1", "Pos: 0", "ShowText: 1", "}",
                            "Batch {", "Log:  >> a.snd Add!!\r\n", "RemoveRow", "StepIt", "Size: 0 / 2 File",
                            "Time: 0:00", "}",
                            "Batch {", "Log:  >> b.snd Add!!\r\n", "RemoveRow", "StepIt", "Size: 1 / 2 File",
                            "Time: 0:00", "}",
                            "HandOver: " + m_image + " 0x00020000",
                            "Batch {", "Pos: 0", "Size: 0 / 0 File", "Time: 0:00", "Log: \r\n -> Completed!!\r\n",
                            "Completed", "}"));
}

TEST_F(CreateRunTest, TimeLabelCountsMinutesAndSecondsFromTheWritingPass)
{
    AddFile("a.snd", "a");
    AddFile("b.snd", "b");
    // 125 s shows as 2:05 and 250 s as 4:10; the end state shows 0:00.
    m_clock.tick = 125;  // the writing pass starts at 1000; the files are done at 1125 and 1250

    Create(0);

    EXPECT_THAT(m_view.Only({"Time: "}), ElementsAre("Time: 2:05", "Time: 4:10", "Time: 0:00"));
}

TEST_F(CreateRunTest, AutoMoveTakesOutTheWrittenRowsAndHandsTheImageToDownload)
{
    AddFile("a.snd", "a");
    AddFile("b.snd", "bb");
    AddFile("c.snd", "ccc");
    // A copy taken before the run, so the ids of the rows the run listed are known afterwards.
    const std::vector<FileListRow> listed = m_view.list.rows;
    // While the run goes on the user adds a file and removes the last listed one.
    m_view.list.onRemove = [this] {
        // Acts only on the run's first removal, so the user's edit happens once, mid-run.
        if (m_view.list.removed.size() == 1) {
            m_view.list.Add(PathOf("added-later.snd"));
            m_view.list.rows.erase(m_view.list.rows.begin() + 1);  // c.snd
        }
    };

    EXPECT_EQ(Create(0x00020000, true), RunOutcome::Completed);

    // The run still removes c.snd's id although the user had already erased that row.
    EXPECT_THAT(m_view.list.removed, ElementsAre(listed[0].nId, listed[1].nId, listed[2].nId));
    EXPECT_THAT(m_view.list.Paths(), ElementsAre(PathOf("added-later.snd")))
        << "the user's own row must stay in the list";
    // The image follows the list as it was when the run started.
    EXPECT_THAT(WalkImage(ReadFile(m_image), 0x00020000),
                ElementsAre(Entry{"a", "a"}, Entry{"b", "bb"}, Entry{"c", "ccc"}))
        << "edits during the run must not change what is written";
    const auto& ev = m_view.events;
    ASSERT_GE(ev.size(), 6u);
    // The last six events: the hand-over comes before the end state and the Completed call.
    EXPECT_THAT(std::vector<std::string>(ev.end() - 6, ev.end()),
                ElementsAre("HandOver: " + m_image + " 0x00020000", "Pos: 0", "Size: 0 / 0 File",
                            "Time: 0:00", "Log: \r\n -> Completed!!\r\n", "Completed"));
}

TEST_F(CreateRunTest, HandOverWritesTheBaseAsEightLowerCaseDigits)
{
    AddFile("a.snd", "a");

    // A base with letters in it, so the case of the hex digits shows.
    Create(0x00ABCDE0, true);

    EXPECT_THAT(m_view.Only({"HandOver: "}), ElementsAre("HandOver: " + m_image + " 0x00abcde0"));
}

TEST_F(CreateRunTest, WithoutAutoMoveNeitherTheListNorTheDownloadPageChanges)
{
    AddFile("a.snd", "a");
    AddFile("b.snd", "b");

    Create(0, false);

    EXPECT_THAT(m_view.list.removed, IsEmpty());
    EXPECT_THAT(m_view.Only({"HandOver: "}), IsEmpty());
    EXPECT_THAT(m_view.Only({"Completed"}), ElementsAre("Completed"));
}

// ---- failures -----------------------------------------------------------------------------

TEST_F(CreateRunTest, ImageThatCannotBeOpenedIsNamedInTheMessage)
{
    struct Case {
        std::string image;
        std::string box;
    };
    // The pipe lives in the temporary folder and has no reader for the whole test.
    const std::string fifo = PathOf("pipe.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // An empty image path gives the box with nothing after "bin ".
    const std::vector<Case> cases = {
        {"", "Box: Failed to open bin "},  // no image path chosen yet
        {PathOf("no-such-folder/sfs.bin"), "Box: Failed to open bin " + PathOf("no-such-folder/sfs.bin")},
        {m_dir, "Box: Failed to open bin " + m_dir},
        // Nobody reads the pipe: an open that waited for a reader would never come back.
        {fifo, "Box: Failed to open bin " + fifo},
        // A device would swallow the image and the run would report it complete.
        {"/dev/null", "Box: Failed to open bin /dev/null"},
        {"/dev/full", "Box: Failed to open bin /dev/full"},
    };
    AddFile("a.snd", "a");
    // The list keeps its one row, so every case reports Range 0-1 before its box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        m_view.events.clear();
        m_image = c.image;
        // Progress is set up before the image is opened, so each failure still shows those four
        // reports first.
        EXPECT_EQ(Create(0), RunOutcome::Failed);
        EXPECT_THAT(m_view.events, ElementsAre("Range: 0-1", "Step: 1", "Pos: 0", "ShowText: 1", c.box));
    }
    // Failed runs leave the row where it was.
    EXPECT_THAT(m_view.list.Paths(), ElementsAre(PathOf("a.snd")));
}

TEST_F(CreateRunTest, SecondCreateOnTheSamePathFailsAndLeavesTheFirstImageWhole)
{
    AddFile("a.snd", "first");
    AddFile("b.snd", "second");
    // The second run lists only b.snd, in a view of its own.
    RecordingView second;
    second.list.Add(PathOf("b.snd"));
    RunOutcome secondOutcome = RunOutcome::Completed;
    // The user clicks Create again while the first run is between its two files.
    m_view.onEvent = [&](const std::string& e) {
        if (e == "Log:  >> a.snd Add!!\r\n") {
            // Its own clock, so the fixture clock's call count and hook stay untouched.
            FakeClock clock;
            secondOutcome = CreateFsRun(second, clock).Run({m_image, 0, false});
        }
    };

    EXPECT_EQ(Create(0), RunOutcome::Completed);

    EXPECT_EQ(secondOutcome, RunOutcome::Failed);
    EXPECT_THAT(second.Only({"Box: "}), ElementsAre("Box: Failed to open bin " + m_image));
    EXPECT_THAT(WalkImage(ReadFile(m_image), 0),
                ElementsAre(Entry{"a", "first"}, Entry{"b", "second"}))
        << "the second click must not have truncated the image being written";
}

// ---- a row that cannot be read: refused before the image is touched --------------------------

struct UnreadableRow {
    const char* name;
    // Makes the row's path in the folder, next to the image, and returns it.
    std::string (*make)(const std::string& folder, const std::string& image);
    // Root reads what the test makes unreadable: the run reads the files as an unprivileged user.
    bool bUnprivileged;
};

void PrintTo(const UnreadableRow& c, std::ostream* os)
{
    *os << c.name;
}

const UnreadableRow kUnreadableRows[] = {
    {"Missing", [](const std::string& folder, const std::string&) { return folder + "/gone.snd"; }, false},
    {"Folder",
     [](const std::string& folder, const std::string&) {
         std::filesystem::create_directory(folder + "/sub.snd");
         return folder + "/sub.snd";
     },
     false},
    {"FifoNobodyWrites",
     [](const std::string& folder, const std::string&) {
         const std::string path = folder + "/pipe.snd";
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
     },
     false},
    {"Device", [](const std::string&, const std::string&) { return std::string("/dev/zero"); }, false},
    {"Unreadable",
     [](const std::string& folder, const std::string&) {
         const std::string path = folder + "/secret.snd";
         std::ofstream(path) << "secret";
         EXPECT_EQ(::chmod(path.c_str(), 0), 0);
         return path;
     },
     true},
    {"TheImageItself", [](const std::string&, const std::string& image) { return image; }, false},
    {"LinkToTheImage",
     [](const std::string& folder, const std::string& image) {
         const std::string path = folder + "/link.snd";
         EXPECT_EQ(::symlink(image.c_str(), path.c_str()), 0);
         return path;
     },
     false},
    {"HardLinkOfTheImage",
     [](const std::string& folder, const std::string& image) {
         const std::string path = folder + "/hard.snd";
         EXPECT_EQ(::link(image.c_str(), path.c_str()), 0);
         return path;
     },
     false},
};

class CreateRunUnreadableRowTest : public CreateRunTest,
                                   public ::testing::WithParamInterface<UnreadableRow> {};

TEST_P(CreateRunUnreadableRowTest, StopsTheRunAndLeavesTheEarlierImageWhole)
{
    const UnreadableRow& c = GetParam();
    WriteFile(m_image, "earlier image");
    AddFile("a.snd", "a");
    // Made after the earlier image exists, so links and hard links to it have a target.
    const std::string row = c.make(m_dir, m_image);
    m_view.list.Add(row);

    RunOutcome outcome = RunOutcome::Completed;
    {
        // Taken only for the case that needs it, and given back at the end of the block, before
        // the checks read the image.
        std::optional<UnprivilegedFiles> user;
        if (c.bUnprivileged) {
            user.emplace(m_dir);
            if (!user->Ok()) {
                GTEST_SKIP() << "files cannot be read as an unprivileged user here, and root reads every file";
            }
        }
        // Auto Move is on, so two rows left afterwards show the refusal came before any row was
        // taken out.
        outcome = Create(0, true);
    }
    EXPECT_EQ(outcome, RunOutcome::Failed);

    // The box follows the progress setup directly: no Log line, so no file was copied.
    EXPECT_THAT(m_view.events, ElementsAre("Range: 0-2", "Step: 1", "Pos: 0", "ShowText: 1", "Box: Failed to open " + row));
    EXPECT_EQ(ReadFile(m_image), "earlier image") << "the earlier image was destroyed for nothing";
    EXPECT_EQ(m_view.list.rows.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Rows, CreateRunUnreadableRowTest, ::testing::ValuesIn(kUnreadableRows),
                         [](const ::testing::TestParamInfo<UnreadableRow>& p) { return std::string(p.param.name); });

TEST_F(CreateRunTest, FileMissingInTheWritingPassRemovesTheImage)
{
    AddFile("a.snd", "AAA");
    const std::string b = AddFile("b.snd", "BB");
    // Removes b when the writing pass starts, after the layout has taken its size.
    m_clock.onWritingPassStart = [&] { std::filesystem::remove(b); };

    EXPECT_EQ(Create(0, true), RunOutcome::Failed);

    EXPECT_THAT(Boxes(), ElementsAre("Box: Failed to open " + b));
    // The files before it alone would be a chain whose first header points at a header that
    // was never written.
    EXPECT_FALSE(Exists(m_image)) << "a broken image was left behind";
    // Auto Move took a.snd's row out once it was written; b's row stays.
    EXPECT_THAT(m_view.list.Paths(), ElementsAre(b)) << "only the written row may leave the list";
    EXPECT_THAT(m_view.Only({"Log: "}), ElementsAre("Log:  >> a.snd Add!!\r\n"));
    EXPECT_THAT(m_view.Only({"HandOver: "}), IsEmpty());
    EXPECT_EQ(m_view.events.back(), "Box: Failed to open " + b) << "no end state after a failure";
}

TEST_F(CreateRunTest, FirstFileMissingInTheWritingPassRemovesTheImage)
{
    const std::string a = AddFile("a.snd", "AAA");
    AddFile("b.snd", "BB");
    m_clock.onWritingPassStart = [&] { std::filesystem::remove(a); };

    EXPECT_EQ(Create(0), RunOutcome::Failed);

    EXPECT_FALSE(Exists(m_image)) << "an empty or broken image was left behind";
    // No Size report: the run failed before finishing any file.
    EXPECT_THAT(m_view.Only({"Size: "}), IsEmpty());
}

// ---- a source whose size is not what the layout planned ---------------------------------------

TEST_F(CreateRunTest, FileThatShrinksOrGrowsAfterTheLayoutFailsAndRemovesTheImage)
{
    struct Case {
        const char* what;
        std::string newBytes;
    };
    const std::vector<Case> cases = {{"shrinks", "B"}, {"grows", "BBBB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // View and clock start fresh for each case, and AddFile rewrites both files and lists them
        // anew.
        m_view = RecordingView();
        AddFile("a.snd", "AAA");
        const std::string b = AddFile("b.snd", "BB");
        m_clock = FakeClock();
        // b was laid out at 2 bytes; it becomes 1 or 4 when the writing pass starts.
        m_clock.onWritingPassStart = [&] { WriteFile(b, c.newBytes); };

        EXPECT_EQ(Create(0, true), RunOutcome::Failed);

        EXPECT_THAT(Boxes(), ElementsAre("Box: Failed to read " + b + " (its size changed since the layout)"));
        // As after a file that cannot be opened: no image at all.
        EXPECT_FALSE(Exists(m_image)) << "an image whose chain breaks was left behind";
        EXPECT_THAT(m_view.list.Paths(), ElementsAre(b));
        EXPECT_THAT(m_view.Only({"HandOver: "}), IsEmpty());
        EXPECT_THAT(m_view.Only({"Log: "}), ElementsAre("Log:  >> a.snd Add!!\r\n")) << "no Completed line";
    }
}

// ---- a run cut short once the image is open: the image goes, whatever stopped it -------------

// Two sources; once the first one's entry is written, the second ("b.snd", 2 bytes) changes.
struct CutShortCase {
    const char* name;
    // Changes b; returns whatever holds it, if anything.
    std::function<std::unique_ptr<ExclusiveFile>(const std::string& b, const std::string& image)> change;
    const char* box;  // %s stands for b's path
};

void PrintTo(const CutShortCase& c, std::ostream* os)
{
    *os << c.name;
}

// A typed null for the cases that hold nothing.
std::unique_ptr<ExclusiveFile> Nothing()
{
    return nullptr;
}

const CutShortCase kCutShort[] = {
    {"SourceDeleted",
     [](const std::string& b, const std::string&) {
         std::filesystem::remove(b);
         return Nothing();
     },
     "Failed to open %s"},
    {"SourceBecomesAFolder",
     [](const std::string& b, const std::string&) {
         std::filesystem::remove(b);
         std::filesystem::create_directory(b);
         return Nothing();
     },
     "Failed to open %s"},
    {"SourceBecomesAFifo",
     [](const std::string& b, const std::string&) {
         std::filesystem::remove(b);
         EXPECT_EQ(::mkfifo(b.c_str(), 0600), 0);
         return Nothing();
     },
     "Failed to open %s"},
    {"SourceBecomesALinkToTheImage",
     [](const std::string& b, const std::string& image) {
         std::filesystem::remove(b);
         EXPECT_EQ(::symlink(image.c_str(), b.c_str()), 0);
         return Nothing();
     },
     "Failed to open %s"},
    {"SourceHeldByAnotherOpener",
     [](const std::string& b, const std::string&) {
         auto holder = std::make_unique<ExclusiveFile>();
         // Returned to the test, which keeps it open, so b stays held for the rest of the run.
         EXPECT_TRUE(holder->Open(b, ExclusiveFile::Mode::Read));
         return holder;
     },
     "Failed to open %s"},
    {"SourceShrinks",
     [](const std::string& b, const std::string&) {
         std::ofstream(b, std::ios::binary | std::ios::trunc) << "B";
         return Nothing();
     },
     "Failed to read %s (its size changed since the layout)"},
    {"SourceGrows",
     [](const std::string& b, const std::string&) {
         std::ofstream(b, std::ios::binary | std::ios::trunc) << "BBBB";
         return Nothing();
     },
     "Failed to read %s (its size changed since the layout)"},
};

class CreateRunCutShortTest : public CreateRunTest, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(CreateRunCutShortTest, RemovesTheImageAndSaysWhy)
{
    const CutShortCase& c = GetParam();
    // Even an earlier image is not expected back: once opened for writing, the image goes.
    WriteFile(m_image, "earlier image");
    AddFile("a.snd", "AAA");
    const std::string b = AddFile("b.snd", "BB");
    // Lives in the test's scope, so a holder keeps b open until the test ends.
    std::unique_ptr<ExclusiveFile> holder;
    // The change comes when a.snd's line is logged, after its entry is written and while the image
    // is open.
    m_view.onEvent = [&](const std::string& e) {
        if (e == "Log:  >> a.snd Add!!\r\n") {
            holder = c.change(b, m_image);
        }
    };

    EXPECT_EQ(Create(0), RunOutcome::Failed);

    // FormatText puts b's path in place of %s.
    EXPECT_THAT(Boxes(), ElementsAre("Box: " + FormatText(c.box, b.c_str())));
    EXPECT_FALSE(Exists(m_image)) << "an image whose first header points at a missing one was left behind";
    EXPECT_THAT(m_view.Only({"Log: "}), ElementsAre("Log:  >> a.snd Add!!\r\n")) << "no Completed line";
    EXPECT_THAT(m_view.Only({"HandOver: "}), IsEmpty());
    // Auto Move is off, so both rows stay.
    EXPECT_EQ(m_view.list.rows.size(), 2u) << "Auto Move off must leave the list as it was";
}

INSTANTIATE_TEST_SUITE_P(Changes, CreateRunCutShortTest, ::testing::ValuesIn(kCutShort),
                         [](const ::testing::TestParamInfo<CutShortCase>& p) { return std::string(p.param.name); });

// Files of the system whose contents never match the size they report.
struct LyingSizeFile {
    const char* name;
    const char* path;
    const char* what;
};

void PrintTo(const LyingSizeFile& c, std::ostream* os)
{
    *os << c.path;
}

const LyingSizeFile kLyingSizeFiles[] = {
    {"ProcStatus", "/proc/self/status", "its size says 0 and it gives bytes"},
    {"SysCpuOnline", "/sys/devices/system/cpu/online", "its size says 4096 and it gives a few bytes"},
};

class CreateRunLyingSizeTest : public CreateRunTest,
                               public ::testing::WithParamInterface<LyingSizeFile> {};

TEST_P(CreateRunLyingSizeTest, FileThatGivesOtherBytesThanItsSizeWhileCopiedRemovesTheImage)
{
    const LyingSizeFile& c = GetParam();
    SCOPED_TRACE(c.what);
    if (!Exists(c.path)) {
        GTEST_SKIP() << c.path << " is not on this machine";
    }
    AddFile("a.snd", "AAA");
    // A system file listed directly, with no copy in the temporary folder.
    m_view.list.Add(c.path);

    EXPECT_EQ(Create(0), RunOutcome::Failed);

    EXPECT_THAT(Boxes(), ElementsAre(std::string("Box: Failed to read ") + c.path +
                                     " (its size changed since the layout)"));
    EXPECT_FALSE(Exists(m_image)) << "an image whose header lies was left behind";
    EXPECT_THAT(m_view.Only({"HandOver: "}), IsEmpty());
    EXPECT_THAT(m_view.Only({"Log: "}), ElementsAre("Log:  >> a.snd Add!!\r\n"));
}

INSTANTIATE_TEST_SUITE_P(SystemFiles, CreateRunLyingSizeTest, ::testing::ValuesIn(kLyingSizeFiles),
                         [](const ::testing::TestParamInfo<LyingSizeFile>& p) { return std::string(p.param.name); });

TEST_F(CreateRunTest, ImagesThatCannotSitInTheFlashAreRefusedBeforeTheImageIsOpened)
{
    struct Case {
        const char* what;
        uint32_t base;
        uint64_t size;
        std::string box;  // empty: accepted
    };
    const uint64_t k4G = uint64_t{1} << 32;
    // One file named "t": 16 header bytes and 2 name bytes come before its data.
    const std::vector<Case> cases = {
        {"ends exactly at the top", 0xFFFFFFE4, 10, ""},
        {"one byte past the top", 0xFFFFFFE4, 11,
         "Box: Image too large: 29 bytes at base 0xffffffe4 would pass the end of the 32-bit "
         "address space"},
        {"a file of 4 GB", 0, k4G, "Box: File too large for the image (4 GB or more): " + PathOf("t.snd")},
        {"a file just under 4 GB at base 0", 0, k4G - 1,
         "Box: Image too large: 4294967313 bytes at base 0x00000000 would pass the end of the "
         "32-bit address space"},
    };
    // 0xFFFFFFE4 is 2^32 − 28, so 18 + 10 = 28 bytes end exactly at the top and 11 make 29, one
    // past; at base 0 a file of 2^32 − 1 bytes gives 18 + 4294967295 = 4294967313.
    const std::string source = AddFile("t.snd", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(m_image, "earlier image");
        // truncate makes a sparse file, so 4 GB takes no disk space; the same source serves every
        // case.
        ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(c.size)), 0);  // sparse
        m_view.events.clear();

        const RunOutcome outcome = Create(c.base);

        if (c.box.empty()) {
            EXPECT_EQ(outcome, RunOutcome::Completed);
            EXPECT_EQ(ReadFile(m_image).size(), 18 + c.size);
            EXPECT_THAT(Boxes(), IsEmpty());
        } else {
            EXPECT_EQ(outcome, RunOutcome::Failed);
            // Only the box: the refusal comes before even the progress setup.
            EXPECT_THAT(m_view.events, ElementsAre(c.box)) << "nothing else may change";
            EXPECT_EQ(ReadFile(m_image), "earlier image");
        }
    }
}

TEST_F(CreateRunTest, FileThatGrowsPast4GBBeforeTheLayoutPassIsStillRefused)
{
    const std::string source = AddFile("t.snd", "small");
    m_view.onEvent = [&](const std::string& e) {
        // The file grows when the run reports its range, before the layout pass.
        if (e == "Range: 0-1") {
            ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(uint64_t{1} << 32)), 0);
        }
    };

    EXPECT_EQ(Create(0), RunOutcome::Failed);

    EXPECT_THAT(Boxes(), ElementsAre("Box: File too large for the image (4 GB or more): " + source));
    // Empty whether the image was never made or left empty.
    EXPECT_EQ(ReadFile(m_image), "");
}

// A file system that tells a write error only when the image is closed: the run fails as for any
// write error, and no image is left, nor handed to the Download page.
TEST_F(CreateRunTest, AWriteErrorToldOnlyAtTheCloseFailsTheRunAndRemovesTheImage)
{
    AddFile("a.snd", "first");
    const std::string last = AddFile("b.snd", "last");
    // Held for the whole test.
    const failingclose::Scope failing(m_image);

    EXPECT_EQ(Create(0x20000, true), RunOutcome::Failed);

    EXPECT_GE(failingclose::FailedCloses(), 1);
    EXPECT_THAT(Boxes(), ElementsAre("Box: Failed to write bin " + m_image + " (Input/output error)"));
    EXPECT_FALSE(Exists(m_image)) << "an image the file system did not take was left behind";
    // An empty text means nothing was handed over and the last source was let go.
    EXPECT_EQ(NothingHandedOverAndSourceClosed(last), "");
    EXPECT_THAT(m_view.Only({"Log: "}), ElementsAre("Log:  >> a.snd Add!!\r\n"))
        << "the last file or the run was reported done";
    // Auto Move took out a.snd's row; the last file's row stays.
    EXPECT_THAT(m_view.list.Paths(), ElementsAre(last)) << "the last file's row left the list";
}

TEST_F(CreateRunTest, FullDiskRemovesThePartialImageAndClosesBothFiles)
{
    AddFile("a.snd", "small");  // fits: the image is partly written when the disk fills
    const std::string big = AddFile("big.snd", std::string(256 * 1024, 'x'));
    const std::string disk = PathOf("disk");
    ASSERT_TRUE(std::filesystem::create_directory(disk));
    // Only the image goes on the small disk; the sources stay outside, so only the image's writes
    // fill it.
    m_image = disk + "/sfs.bin";

    // The check returns the first problem it finds as text, or an empty text when all holds.
    smalldisk::RunOnSmallDisk(disk, 64 * 1024, [&]() -> std::string {
        if (Create(0, true) != RunOutcome::Failed) {
            return "a run that filled the disk did not fail";
        }
        const std::vector<std::string> boxes = Boxes();
        const std::string expected = "Box: Failed to write bin " + m_image + " (No space left on device)";
        if (boxes != std::vector<std::string>{expected}) {
            return "the user saw " + (boxes.empty() ? std::string("no box") : boxes.front());
        }
        if (Exists(m_image)) {
            return "the partial image was left on the disk";
        }
        return NothingHandedOverAndSourceClosed(big);
    });
}

// ---- an image cut short, reached through a link: taken back through the file ------------------

// The image is "sfs.bin" in a folder of its own, with a folder "elsewhere" beside it; the files
// may grow to 64 KiB only, and the image would be larger.
struct ImageNameCase {
    const char* name;
    void (*make)(const std::string& folder);  // the names the image path leads through
    std::map<std::string, std::string> left;  // every name afterwards (foldernames::NamesIn)
};

void PrintTo(const ImageNameCase& c, std::ostream* os)
{
    *os << c.name;
}

const ImageNameCase kImageNames[] = {
    {"NewImage", [](const std::string&) {}, {{"elsewhere", "folder"}}},
    {"EarlierImage",
     [](const std::string& d) { std::ofstream(d + "/sfs.bin") << "earlier image"; },
     {{"elsewhere", "folder"}}},
    {"SymbolicLinkStaysAndItsTargetGoes",
     [](const std::string& d) {
         std::ofstream(d + "/elsewhere/real.bin") << "earlier image";
         EXPECT_EQ(::symlink("elsewhere/real.bin", (d + "/sfs.bin").c_str()), 0);
     },
     {{"elsewhere", "folder"}, {"sfs.bin", "-> elsewhere/real.bin"}}},
    {"LinkToALinkStaysAndTheFileGoes",
     [](const std::string& d) {
         std::ofstream(d + "/elsewhere/real.bin") << "earlier image";
         EXPECT_EQ(::symlink("real.bin", (d + "/elsewhere/latest.bin").c_str()), 0);
         EXPECT_EQ(::symlink("elsewhere/latest.bin", (d + "/sfs.bin").c_str()), 0);
     },
     {{"elsewhere", "folder"}, {"elsewhere/latest.bin", "-> real.bin"}, {"sfs.bin", "-> elsewhere/latest.bin"}}},
    {"DanglingLinkStaysDangling",
     [](const std::string& d) { EXPECT_EQ(::symlink("elsewhere/new.bin", (d + "/sfs.bin").c_str()), 0); },
     {{"elsewhere", "folder"}, {"sfs.bin", "-> elsewhere/new.bin"}}},
    {"HardLinkKeepsItsOtherNameEmpty",
     [](const std::string& d) {
         std::ofstream(d + "/elsewhere/other.bin") << "earlier image";
         EXPECT_EQ(::link((d + "/elsewhere/other.bin").c_str(), (d + "/sfs.bin").c_str()), 0);
     },
     {{"elsewhere", "folder"}, {"elsewhere/other.bin", ""}}},
};

class CreateRunImageNameTest : public CreateRunTest, public ::testing::WithParamInterface<ImageNameCase> {};

TEST_P(CreateRunImageNameTest, ImageThatCannotBeWrittenWholeLeavesNoNameHoldingPartOfIt)
{
    const ImageNameCase& c = GetParam();
    AddFile("src/a.snd", "small");
    const std::string big = AddFile("src/big.snd", std::string(256 * 1024, 'x'));
    const std::string folder = PathOf("img");
    // Gives every case the image folder with "elsewhere" beside the image's name, before make adds
    // its names.
    ASSERT_TRUE(std::filesystem::create_directories(folder + "/elsewhere"));
    c.make(folder);
    m_image = folder + "/sfs.bin";

    // The 256 KiB source cannot fit under the 64 KiB file size limit, so writing the image fails.
    filesizelimit::RunUnderFileSizeLimit(64 * 1024, [&]() -> std::string {
        if (Create(0, true) != RunOutcome::Failed) {
            return "a run that could not write its image did not fail";
        }
        const std::vector<std::string> boxes = Boxes();
        if (boxes != std::vector<std::string>{"Box: Failed to write bin " + m_image + " (File too large)"}) {
            return "the user saw " + (boxes.empty() ? std::string("no box") : boxes.front());
        }
        // Every name left in the image folder is compared with the case's list, so an extra name
        // or a lost link fails.
        const std::string names = foldernames::Describe(foldernames::NamesIn(folder));
        if (names != foldernames::Describe(c.left)) {
            return "a name holds part of the image, or the user's link is gone: " + names;
        }
        return NothingHandedOverAndSourceClosed(big);
    });
}

INSTANTIATE_TEST_SUITE_P(Names, CreateRunImageNameTest, ::testing::ValuesIn(kImageNames),
                         [](const ::testing::TestParamInfo<ImageNameCase>& p) { return std::string(p.param.name); });

}  // namespace
