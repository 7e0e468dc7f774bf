/*
 * Tests ExclusiveFile, which opens one file under a lock that a second ExclusiveFile on the same
 * path is refused while the first holds it, even within one process. Each test gets a fresh
 * TempFolder from the fixture, and the helper headers stand in for a failing close and a small
 * disk. The cases cover how CreateWrite truncates, reading with seeks, and how Discard and
 * CloseWritten take an output back through whatever names lead to it. Paths that are not regular
 * files are refused with an errno. FileStamp and ExclusiveFileSize are checked against held,
 * linked and missing files.
 */
#include "common/ExclusiveFile.h"

#include "FailingClose.h"
#include "FolderNames.h"
#include "SmallDisk.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every test runs in its own folder; SetUp stops the test if the folder could not be made, so no
// case runs against a missing path.
class ExclusiveFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }
    std::string PathOf(const std::string& name) const { return m_dir.PathOf(name); }
    // The ofstream is a temporary, so it is flushed and closed at the end of the statement, before
    // the next line opens the same file.
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file reads as an empty string, so the tests check removal separately with
        // access() rather than through this.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    TempFolder m_dir{"kx905-exclusive"};
};

TEST_F(ExclusiveFileTest, SecondOpenOfAHeldFileFailsInEitherMode)
{
    const auto path = PathOf("held.bin");
    WriteFile(path, "payload");
    ExclusiveFile first;
    ASSERT_TRUE(first.Open(path, ExclusiveFile::Mode::Read));

    ExclusiveFile reader;
    // Refused even though the holder lives in the same process, and with EWOULDBLOCK, which shows
    // that Open failed at once instead of waiting for the lock.
    EXPECT_FALSE(reader.Open(path, ExclusiveFile::Mode::Read));
    EXPECT_EQ(reader.Error(), EWOULDBLOCK);

    // A writer that is refused must not have truncated the holder's file.
    ExclusiveFile writer;
    EXPECT_FALSE(writer.Open(path, ExclusiveFile::Mode::CreateWrite));
    EXPECT_EQ(ReadFile(path), "payload");

    // The ExclusiveFile whose Open was refused can be used again once the holder closes.
    first.Close();
    EXPECT_TRUE(reader.Open(path, ExclusiveFile::Mode::Read));
}

TEST_F(ExclusiveFileTest, CreateWriteTruncatesOnlyOnceLocked)
{
    const auto path = PathOf("out.bin");
    WriteFile(path, "old contents");
    ExclusiveFile out;
    ASSERT_TRUE(out.Open(path, ExclusiveFile::Mode::CreateWrite));
    // Length is 0 straight after Open, so the old twelve bytes are gone before anything is
    // written.
    EXPECT_EQ(out.Length(), 0);
    ASSERT_TRUE(out.Write("new", 3));
    out.Close();
    EXPECT_EQ(ReadFile(path), "new");
}

TEST_F(ExclusiveFileTest, CreateWriteTruncatesOnlyAFileThatHoldsBytes)
{
    // ext4 writes back at its close every file that was truncated to empty, so that a file
    // replaced this way is not found empty after a crash. A new image would wait for that
    // write-back of all its bytes, for nothing: a file that is empty already is left alone.
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    struct Case {
        const char* name;
        std::string bytes;
        bool bTruncated;  // seen in its modification time
    };
    for (const Case& c : {Case{"empty", "", false}, Case{"full", "old contents", true}}) {
        SCOPED_TRACE(c.name);
        const auto path = PathOf(std::string(c.name) + ".bin");
        WriteFile(path, c.bytes);
        // The modification time is set into the past so that any truncation, which stamps the file
        // with the present time, shows up at the check below as a changed tv_sec; the empty file
        // must keep the old time.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);

        ExclusiveFile out;
        ASSERT_TRUE(out.Open(path, ExclusiveFile::Mode::CreateWrite));
        EXPECT_EQ(out.Length(), 0);
        out.Close();

        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec != longAgo[1].tv_sec, c.bTruncated);
        EXPECT_EQ(ReadFile(path), "");
    }
}

TEST_F(ExclusiveFileTest, ReadNeverCreatesAMissingFile)
{
    const auto path = PathOf("missing.bin");
    ExclusiveFile in;
    EXPECT_FALSE(in.Open(path, ExclusiveFile::Mode::Read));
    EXPECT_EQ(in.Error(), ENOENT);
    // The failed Open must also leave no empty file behind under the name.
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(ExclusiveFileTest, AFolderIsNotAFile)
{
    ExclusiveFile in;
    EXPECT_FALSE(in.Open(m_dir.Path(), ExclusiveFile::Mode::Read));
    EXPECT_EQ(in.Error(), EISDIR);
}

TEST_F(ExclusiveFileTest, ReadSeekAndShortReadAtTheEnd)
{
    const auto path = PathOf("data.bin");
    WriteFile(path, "0123456789");
    ExclusiveFile in;
    ASSERT_TRUE(in.Open(path, ExclusiveFile::Mode::Read));
    EXPECT_EQ(in.Length(), 10);
    ASSERT_TRUE(in.Seek(6));
    char buf[8] = {};
    // The seek to 6 in a 10-byte file leaves 4 bytes, so Read returns 4 into the 8-byte buffer; a
    // further Read returns 0, and that end of the file is not treated as an error.
    EXPECT_EQ(in.Read(buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(in.Read(buf, sizeof buf), 0);
}

TEST_F(ExclusiveFileTest, DiscardRemovesTheFile)
{
    const auto path = PathOf("partial.bin");
    ExclusiveFile out;
    ASSERT_TRUE(out.Open(path, ExclusiveFile::Mode::CreateWrite));
    ASSERT_TRUE(out.Write("half", 4));
    out.Discard();
    // Discard both closes the file and removes what was written.
    EXPECT_FALSE(out.IsOpen());
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

// A file system that tells a write error only when the file is closed (a network file system
// writing back, a quota): the output is taken back then, and no name of it keeps part of it.
TEST_F(ExclusiveFileTest, AWriteErrorToldOnlyAtTheCloseTakesTheOutputBack)
{
    const auto path = PathOf("out.bin");
    const auto other = PathOf("other.bin");
    // The scope is held for the whole test, so the close done inside CloseWritten falls under it.
    const failingclose::Scope failing(path);
    ExclusiveFile out;
    ASSERT_TRUE(out.Open(path, ExclusiveFile::Mode::CreateWrite));
    // The second name is made after Open. Removing out.bin alone would leave the five bytes
    // reachable through other.bin, so the check at the end needs the output emptied as well.
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(out.Write("whole", 5));

    EXPECT_FALSE(out.CloseWritten()) << "an output the file system did not take was reported written";

    EXPECT_GE(failingclose::FailedCloses(), 1);
    EXPECT_EQ(out.Error(), EIO);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the output was left under its name";
    EXPECT_EQ(ReadFile(other), "") << "another name of the output keeps part of it";
}

TEST_F(ExclusiveFileTest, CloseWrittenKeepsWhatTheFileSystemTookAndFreesTheFile)
{
    const auto path = PathOf("out.bin");
    ExclusiveFile out;
    ASSERT_TRUE(out.Open(path, ExclusiveFile::Mode::CreateWrite));
    ASSERT_TRUE(out.Write("whole", 5));
    EXPECT_TRUE(out.CloseWritten());
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(ReadFile(path), "whole");
    ExclusiveFile again;
    // Opening again after CloseWritten proves the lock went with the close.
    EXPECT_TRUE(again.Open(path, ExclusiveFile::Mode::Read)) << "the lock outlived the close";
    // On a file opened for reading, CloseWritten succeeds and leaves the file as it was.
    EXPECT_TRUE(again.CloseWritten()) << "a file only read has nothing to take back";
    EXPECT_EQ(ReadFile(path), "whole");
}

// ---- an output taken back: through whatever name it was reached ------------------------------

// The output is opened by the name "out.bin" in the test's folder; "elsewhere" is a folder beside
// it. Whatever the name led to is emptied or removed; the user's links stay, and a name that no
// longer leads to the output is left alone.
struct DiscardCase {
    const char* name;
    // Runs before Open, making the links or files the output is reached through; elsewhere already
    // exists.
    void (*before)(const std::string& folder);  // makes the names before the output is opened
    // Runs between the write and Discard, while the output is held.
    void (*meanwhile)(const std::string& folder);  // changes them while it is held, or nullptr
    // Every name afterwards (foldernames::NamesIn); "{folder}" stands for the test's folder.
    std::map<std::string, std::string> left;
};

// gtest finds this by argument lookup and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const DiscardCase& c, std::ostream* os)
{
    *os << c.name;
}

void Put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Link(const std::string& target, const std::string& path)
{
    // The target is stored as given, so a relative target resolves from the link's own folder.
    EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// The cases show what is removed and what is only emptied. A file that out.bin still leads to is
// removed, as real.bin is in the symbolic-link cases, and the links themselves stay. A file that
// out.bin no longer leads to, or that has another name, keeps that name and is left empty:
// real.bin in LinkTurnedElsewhereMeanwhile, other.bin in HardLinkKeepsTheOtherNameEmpty.
const DiscardCase kDiscardCases[] = {
    {"PlainName", [](const std::string&) {}, nullptr, {{"elsewhere", "folder"}}},
    {"SymbolicLinkKeepsTheLinkAndRemovesItsTarget",
     [](const std::string& d) {
         Put(d + "/elsewhere/real.bin", "earlier");
         Link("elsewhere/real.bin", d + "/out.bin");
     },
     nullptr,
     {{"elsewhere", "folder"}, {"out.bin", "-> elsewhere/real.bin"}}},
    {"LinkWithAnAbsoluteTarget",
     [](const std::string& d) {
         Put(d + "/elsewhere/real.bin", "earlier");
         Link(d + "/elsewhere/real.bin", d + "/out.bin");
     },
     nullptr,
     {{"elsewhere", "folder"}, {"out.bin", "-> {folder}/elsewhere/real.bin"}}},
    {"ChainOfSymbolicLinks",
     [](const std::string& d) {
         Put(d + "/elsewhere/real.bin", "earlier");
         Link("elsewhere/real.bin", d + "/middle.bin");
         Link("middle.bin", d + "/out.bin");
     },
     nullptr,
     {{"elsewhere", "folder"}, {"middle.bin", "-> elsewhere/real.bin"}, {"out.bin", "-> middle.bin"}}},
    {"LinkInALinkedFolder",
     [](const std::string& d) {
         Put(d + "/elsewhere/real.bin", "earlier");
         ::mkdir((d + "/sub").c_str(), 0700);
         Link("../elsewhere", d + "/sub/there");
         Link("sub/there/real.bin", d + "/out.bin");
     },
     nullptr,
     {{"elsewhere", "folder"}, {"sub", "folder"}, {"sub/there", "-> ../elsewhere"},
      {"out.bin", "-> sub/there/real.bin"}}},
    {"DanglingLinkStaysDangling",
     [](const std::string& d) { Link("elsewhere/new.bin", d + "/out.bin"); },
     nullptr,
     {{"elsewhere", "folder"}, {"out.bin", "-> elsewhere/new.bin"}}},
    {"HardLinkKeepsTheOtherNameEmpty",
     [](const std::string& d) {
         Put(d + "/elsewhere/other.bin", "earlier");
         EXPECT_EQ(::link((d + "/elsewhere/other.bin").c_str(), (d + "/out.bin").c_str()), 0);
     },
     nullptr,
     {{"elsewhere", "folder"}, {"elsewhere/other.bin", ""}}},
    {"NameTakenByAnotherFileMeanwhileIsLeftAlone",
     [](const std::string&) {},
     [](const std::string& d) {
         // The held file now lives on as moved.bin and must end up empty, while the new out.bin
         // belongs to someone else and keeps its bytes.
         EXPECT_EQ(::rename((d + "/out.bin").c_str(), (d + "/moved.bin").c_str()), 0);
         Put(d + "/out.bin", "someone else's");
     },
     {{"elsewhere", "folder"}, {"moved.bin", ""}, {"out.bin", "someone else's"}}},
    {"LinkTurnedElsewhereMeanwhile",
     [](const std::string& d) {
         Put(d + "/elsewhere/real.bin", "earlier");
         Put(d + "/elsewhere/other.bin", "other's");
         Link("elsewhere/real.bin", d + "/out.bin");
     },
     [](const std::string& d) {
         // After this, out.bin leads to other.bin, which is not the held file, so other.bin keeps
         // its bytes and real.bin, now reached by no name of the output, is emptied.
         EXPECT_EQ(::unlink((d + "/out.bin").c_str()), 0);
         Link("elsewhere/other.bin", d + "/out.bin");
     },
     {{"elsewhere", "folder"}, {"elsewhere/other.bin", "other's"}, {"elsewhere/real.bin", ""},
      {"out.bin", "-> elsewhere/other.bin"}}},
};

class DiscardTest : public ExclusiveFileTest, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(DiscardTest, LeavesNoNameHoldingPartOfTheOutput)
{
    const DiscardCase& c = GetParam();
    const std::string folder = m_dir.Path();
    // The folder is made before the case's setup runs, because most setups put files into it.
    ASSERT_TRUE(std::filesystem::create_directory(folder + "/elsewhere"));
    c.before(folder);
    std::map<std::string, std::string> left = c.left;
    for (auto& [strName, strWhat] : left) {
        if (const auto nAt = strWhat.find("{folder}"); nAt != std::string::npos) {
            // The 8 is the length of "{folder}". Only the first occurrence is replaced, and each
            // expected entry holds at most one.
            strWhat.replace(nAt, 8, folder);
        }
    }

    ExclusiveFile out;
    ASSERT_TRUE(out.Open(PathOf("out.bin"), ExclusiveFile::Mode::CreateWrite));
    ASSERT_TRUE(out.Write("half an output", 14));
    if (c.meanwhile != nullptr) {
        c.meanwhile(folder);
    }
    out.Discard();

    EXPECT_FALSE(out.IsOpen());
    // Both sides are compared as described text, so a failure prints the whole folder listing
    // against the expected one.
    EXPECT_EQ(foldernames::Describe(foldernames::NamesIn(folder)), foldernames::Describe(left))
        << "a name still holds half an output, a link of the user's is gone, or another file was removed";
}

INSTANTIATE_TEST_SUITE_P(Names, DiscardTest, ::testing::ValuesIn(kDiscardCases),
                         [](const ::testing::TestParamInfo<DiscardCase>& p) { return std::string(p.param.name); });

TEST_F(ExclusiveFileTest, DiscardOfAFileOpenedForReadingLeavesIt)
{
    // Nothing was written through it, so there is nothing to take back.
    const auto path = PathOf("input.bin");
    WriteFile(path, "input");
    ExclusiveFile in;
    ASSERT_TRUE(in.Open(path, ExclusiveFile::Mode::Read));
    in.Discard();
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(ReadFile(path), "input") << "an input was destroyed";
}

TEST_F(ExclusiveFileTest, AFullDiskIsAWriteError)
{
    const auto disk = PathOf("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);

    // The lambda reports by returning a message, and returns an empty one only when the write
    // failed with ENOSPC.
    smalldisk::RunOnSmallDisk(disk, 64 * 1024, [&]() -> std::string {
        ExclusiveFile out;
        if (!out.Open(disk + "/out.bin", ExclusiveFile::Mode::CreateWrite)) {
            return "cannot create a file on the small disk";
        }
        // 256 KiB is four times the 64 KiB disk, so the write cannot fit; being static, the block
        // stays off the stack and is all zeros.
        static char block[256 * 1024];
        if (out.Write(block, sizeof block)) {
            return "a write that filled the disk was reported as done";
        }
        return out.Error() == ENOSPC ? "" : "the write failed with errno " + std::to_string(out.Error());
    });
}

// ---- paths that name no regular file: refused at once, never waited on ------------------------

struct SpecialCase {
    const char* name;
    const char* path;  // "{fifo}" stands for a FIFO in the test's folder
    ExclusiveFile::Mode mode;
    int nError;
};

void PrintTo(const SpecialCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpecialFileTest : public ExclusiveFileTest, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialFileTest, IsRefusedWithoutWaiting)
{
    const SpecialCase& c = GetParam();
    std::string path = c.path;
    // The placeholder is replaced by a FIFO made fresh in the test's folder.
    if (path == "{fifo}") {
        path = PathOf("pipe");
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    struct stat before {};
    // The file type is recorded before Open so that the check after it shows Open did not replace
    // the special file with a regular one.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ExclusiveFile file;
    EXPECT_FALSE(file.Open(path, c.mode)) << "a file that is no regular file was taken";
    EXPECT_EQ(file.Error(), c.nError);
    EXPECT_FALSE(file.IsOpen());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "the special file was replaced";
}

// Only the FIFO opened for writing expects ENXIO, which is what a non-blocking open of a FIFO for
// writing with no reader returns; all other paths expect EINVAL.
INSTANTIATE_TEST_SUITE_P(
    Paths, SpecialFileTest,
    ::testing::Values(SpecialCase{"FifoForReading", "{fifo}", ExclusiveFile::Mode::Read, EINVAL},
                      SpecialCase{"FifoForWriting", "{fifo}", ExclusiveFile::Mode::CreateWrite, ENXIO},
                      SpecialCase{"NullDeviceForReading", "/dev/null", ExclusiveFile::Mode::Read, EINVAL},
                      SpecialCase{"NullDeviceForWriting", "/dev/null", ExclusiveFile::Mode::CreateWrite, EINVAL},
                      SpecialCase{"ZeroDevice", "/dev/zero", ExclusiveFile::Mode::Read, EINVAL},
                      SpecialCase{"FullDevice", "/dev/full", ExclusiveFile::Mode::CreateWrite, EINVAL}),
    [](const ::testing::TestParamInfo<SpecialCase>& p) { return std::string(p.param.name); });

TEST_F(ExclusiveFileTest, StampTellsALinkFromAnotherFileAndSeesAWrite)
{
    const auto path = PathOf("data.bin");
    const auto link = PathOf("link.bin");
    const auto other = PathOf("other.bin");
    WriteFile(path, "0123456789");
    WriteFile(other, "0123456789");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    // The data file is back-dated because the write at the end keeps its length, so only the move
    // from the old modification time to the present can reveal it.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);

    ExclusiveFile file;
    ASSERT_TRUE(file.Open(path, ExclusiveFile::Mode::Read));
    FileStamp atOpen, ofLink, ofOther;
    ASSERT_TRUE(file.Stamp(atOpen));
    ASSERT_TRUE(StampOfPath(link, ofLink));
    ASSERT_TRUE(StampOfPath(other, ofOther));
    // The link resolves to the held file, while other.bin, with the same bytes and length, is
    // still another file.
    EXPECT_TRUE(ofLink.IsSameFile(atOpen));
    EXPECT_FALSE(ofOther.IsSameFile(atOpen));
    EXPECT_EQ(atOpen.nLength, 10);

    FileStamp now;
    ASSERT_TRUE(file.Stamp(now));
    EXPECT_TRUE(now.IsUnchangedSince(atOpen));
    // Opening with in and out does not truncate, so only the first byte is overwritten and the
    // length stays 10.
    std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << "X";  // same length
    ASSERT_TRUE(file.Stamp(now));
    EXPECT_FALSE(now.IsUnchangedSince(atOpen)) << "a write in place went unseen";
    FileStamp missing;
    EXPECT_FALSE(StampOfPath(PathOf("missing.bin"), missing));
}

TEST_F(ExclusiveFileTest, SizeIsZeroForAFileThatCannotBeOpened)
{
    const auto path = PathOf("x.wav");
    EXPECT_EQ(ExclusiveFileSize(path), 0u);
    WriteFile(path, std::string(1234, 'x'));
    EXPECT_EQ(ExclusiveFileSize(path), 1234u);
    ExclusiveFile holder;
    ASSERT_TRUE(holder.Open(path, ExclusiveFile::Mode::Read));
    // A size of 0 therefore stands for a missing file, a held file and an empty file alike.
    EXPECT_EQ(ExclusiveFileSize(path), 0u) << "a held file was measured: the Convert run counts it";
}

}  // namespace
