/*
 * Tests the SimpleFS image builder with gtest cases: deriving an entry name from a file path,
 * laying out header records, names and data from a base address, encoding one header as bytes, and
 * checking that an image fits below the top of the 32-bit address space. Each parameter struct has
 * a PrintTo so that a failing case is reported by its path, description or bounds rather than as
 * raw bytes.
 */
#include "sfs/SimpleFS.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// ---- entry names --------------------------------------------------------------------------

struct NameCase {
    const char* path;
    const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"';
}

class SfsEntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SfsEntryNameTest, DropsTheFolderAndTheLastExtension)
{
    // Only the text after the last '/' counts, and only its last '.' is cut, so "/snd/a.b.adm"
    // gives "a.b" and a trailing '.' leaves "tone".
    EXPECT_EQ(SfsEntryName(GetParam().path), GetParam().name)
        << "the device would find this file under another name";
}

INSTANTIATE_TEST_SUITE_P(Paths, SfsEntryNameTest,
    ::testing::Values(NameCase{"/snd/tone.adm", "tone"},
                      NameCase{"/snd/a.b.adm", "a.b"},
                      NameCase{"/snd.old/tone", "tone"},   // a '.' in a folder plays no part
                      NameCase{"/snd/.adm", ""},            // the whole file name is an extension
                      NameCase{"/snd/tone.", "tone"},
                      NameCase{"tone.snd", "tone"},
                      NameCase{"C:\\snd\\tone.adm", "C:\\snd\\tone"},  // '/' is the separator here
                      NameCase{"/snd/\x95\x5C.adm", "\x95\x5C"}));     // Shift-JIS bytes kept whole

// ---- layout -------------------------------------------------------------------------------

struct Header {
    // The fields follow the order of the header record, so one brace list per expected header can
    // be compared whole.
    uint32_t next, name, size, data;
};

bool operator==(const Header& a, const Header& b)
{
    return a.next == b.next && a.name == b.name && a.size == b.size && a.data == b.data;
}

// Prints the addresses in hex to match the test tables, then switches back to decimal so later
// output on the stream is not left in hex.
std::ostream& operator<<(std::ostream& os, const Header& h)
{
    return os << std::hex << "{next 0x" << h.next << ", name 0x" << h.name << ", size 0x"
              << h.size << ", data 0x" << h.data << "}" << std::dec;
}

struct LayoutCase {
    const char* what;
    uint32_t base;
    std::vector<SfsSource> files;
    std::vector<Header> headers;
    uint64_t length;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.what;
}

class LayoutSimpleFSTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutSimpleFSTest, GivesEveryHeaderAndTheImageLength)
{
    const LayoutCase& c = GetParam();
    // Builds the layout once per case; the records come out in the same order as the source files.
    const SfsLayout layout = LayoutSimpleFS(c.base, c.files);
    std::vector<Header> got;
    for (const CSimpleFS& rec : layout.records) {
        got.push_back({rec.GetNextAddr(), rec.GetNameAddr(), rec.GetSize(), rec.GetDataAddr()});
    }
    EXPECT_EQ(got, c.headers) << "a reader on the device would walk to the wrong place";
    EXPECT_EQ(layout.nImageLength, c.length);
}

// All headers come first at 16 bytes each, then every name with its NUL, then the data. In the
// first case the headers end at 0x10020, "a" and "bc" take 0x10020..0x10024, the data start at
// 0x10025 and 0x1002A, and 32+2+3+5+3 gives 45. The last header's next is 0.
INSTANTIATE_TEST_SUITE_P(Images, LayoutSimpleFSTest, ::testing::Values(
    LayoutCase{"two files at 0x00010000", 0x00010000, {{"a", 5}, {"bc", 3}},
               {{0x00010010, 0x00010020, 5, 0x00010025}, {0, 0x00010022, 3, 0x0001002A}}, 45},
    LayoutCase{"one file named tone", 0x00020000, {{"tone", 4}},
               {{0, 0x00020010, 4, 0x00020015}}, 25},
    LayoutCase{"an empty file in the middle shares the next file's data address", 0x100,
               {{"x", 2}, {"e", 0}, {"y", 1}},
               {{0x110, 0x130, 2, 0x136}, {0x120, 0x132, 0, 0x138}, {0, 0x134, 1, 0x138}}, 0x39},
    LayoutCase{"an empty last file points at the image's end", 0x100, {{"x", 2}, {"e", 0}},
               {{0x110, 0x120, 2, 0x124}, {0, 0x122, 0, 0x126}}, 0x26},
    LayoutCase{"equal names give two entries with their own data", 0, {{"tone", 3}, {"tone", 2}},
               {{16, 32, 3, 42}, {0, 37, 2, 45}}, 47},
    LayoutCase{"base 0 makes every address its offset, an empty name only its NUL", 0,
               {{"", 1}}, {{0, 16, 1, 17}}, 18},
    LayoutCase{"addresses wrap past the top of the address space", 0xFFFFFFF0,
               {{"a", 1}, {"b", 1}},
               {{0x00000000, 0x00000010, 1, 0x00000014}, {0, 0x00000012, 1, 0x00000015}}, 38}));

TEST(EncodeSfsHeader, LaysTheFourFieldsOutLittleEndian)
{
    CSimpleFS rec;
    rec.SetNextAddr(0x00010010);
    rec.SetNameAddr(0x00010020);
    rec.SetSize(5);
    rec.SetDataAddr(0x00010025);
    // 0x00010010 is written low byte first as 10 00 01 00, and the other three fields follow in
    // the same way.
    const SfsHeaderBytes expected{0x10, 0x00, 0x01, 0x00, 0x20, 0x00, 0x01, 0x00,
                                  0x05, 0x00, 0x00, 0x00, 0x25, 0x00, 0x01, 0x00};
    EXPECT_EQ(EncodeSfsHeader(rec), expected);
}

struct FitCase {
    uint32_t base;
    // 64 bits hold a length of exactly 2^32, one more than a uint32_t can represent.
    uint64_t length;
    bool fits;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << std::hex << "0x" << c.base << " + 0x" << c.length << std::dec;
}

class SfsImageFitsTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(SfsImageFitsTest, AcceptsOnlyImagesThatEndBelowTheTop)
{
    EXPECT_EQ(SfsImageFits(GetParam().base, GetParam().length), GetParam().fits);
}

// An image fits when base + length is at most 2^32: 0xFFFFFF00 + 0x100 ends exactly at the top,
// while one byte more does not fit.
INSTANTIATE_TEST_SUITE_P(Bounds, SfsImageFitsTest,
    ::testing::Values(FitCase{0, uint64_t{1} << 32, true},
                      FitCase{0, (uint64_t{1} << 32) + 1, false},
                      FitCase{0xFFFFFF00, 0x100, true},
                      FitCase{0xFFFFFF00, 0x101, false},
                      FitCase{0xFFFFFFFF, 1, true},
                      FitCase{0xFFFFFFFF, 2, false}));

}  // namespace
