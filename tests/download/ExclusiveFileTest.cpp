/*
 * Checks ExclusiveFile against real files in a fresh temporary folder per test: a held file
 * refuses a second open in either mode, CreateWrite truncates only once locked, Read never
 * creates, folders are refused, reads fall short at the end, Discard deletes, and a full disk
 * surfaces ENOSPC. SetUp creates the folder with mkdtemp and TearDown deletes it with rm -rf, so
 * every test starts empty. The helpers write and read whole files in binary to inspect contents
 * from outside the object.
 */
#include "download/ExclusiveFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ExclusiveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
        char templ[] = "/tmp/kx905-exclusive-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        m_dir = templ;
    }
    void TearDown() override
    {
        // Single quotes keep the shell from splitting or expanding the path.
        std::string cmd = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        // The temporary stream flushes and closes at the end of the statement, so the file is
        // complete before any open.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string m_dir;
};

TEST_F(ExclusiveFileTest, SecondOpenOfAHeldFileFailsInEitherMode)
{
    const auto path = PathOf("held.bin");
    WriteFile(path, "payload");
    ExclusiveFile first;
    ASSERT_TRUE(first.Open(path, ExclusiveFile::Mode::Read));

    ExclusiveFile reader;
    EXPECT_FALSE(reader.Open(path, ExclusiveFile::Mode::Read));
    // A refused open reports the lock conflict at once instead of waiting for the holder.
    EXPECT_EQ(reader.Error(), EWOULDBLOCK);

    // A writer that is refused must not have truncated the holder's file.
    ExclusiveFile writer;
    EXPECT_FALSE(writer.Open(path, ExclusiveFile::Mode::CreateWrite));
    EXPECT_EQ(ReadFile(path), "payload");

    first.Close();
    // Once Close releases the hold, the same refused object can open successfully.
    EXPECT_TRUE(reader.Open(path, ExclusiveFile::Mode::Read));
}

TEST_F(ExclusiveFileTest, CreateWriteTruncatesOnlyOnceLocked)
{
    const auto path = PathOf("out.bin");
    WriteFile(path, "old contents");
    ExclusiveFile out;
    ASSERT_TRUE(out.Open(path, ExclusiveFile::Mode::CreateWrite));
    // Zero length proves the old twelve bytes were dropped after the lock was taken.
    EXPECT_EQ(out.Length(), 0);
    ASSERT_TRUE(out.Write("new", 3));
    out.Close();
    EXPECT_EQ(ReadFile(path), "new");
}

TEST_F(ExclusiveFileTest, ReadNeverCreatesAMissingFile)
{
    const auto path = PathOf("missing.bin");
    ExclusiveFile in;
    EXPECT_FALSE(in.Open(path, ExclusiveFile::Mode::Read));
    EXPECT_EQ(in.Error(), ENOENT);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(ExclusiveFileTest, AFolderIsNotAFile)
{
    ExclusiveFile in;
    EXPECT_FALSE(in.Open(m_dir, ExclusiveFile::Mode::Read));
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
    // Seeking to 6 in a 10-byte file leaves 4 bytes, so an 8-byte read returns 4 and the next
    // returns 0.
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
    EXPECT_FALSE(out.IsOpen());
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(ExclusiveFileTest, AFullDiskIsAWriteError)
{
    ExclusiveFile out;
    if (!out.Open("/dev/full", ExclusiveFile::Mode::CreateWrite)) {
        GTEST_SKIP() << "/dev/full cannot be opened here";
    }
    char block[4096] = {};
    // /dev/full accepts the open but fails writes for lack of space.
    EXPECT_FALSE(out.Write(block, sizeof block));
    EXPECT_EQ(out.Error(), ENOSPC);
}

}  // namespace
