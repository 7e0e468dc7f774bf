#include "sound/AdpcmEncoder.h"
#include "sound/ConvertWav.h"

#include "FailingClose.h"
#include "FileSizeLimit.h"
#include "FolderNames.h"
#include "Sanitizers.h"
#include "SilentReport.h"
#include "TempFolder.h"
#include "UnprivilegedFiles.h"
#include "WavFiles.h"
#include "common/ExclusiveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace soundtest;

constexpr int kRaw = 0;
constexpr int kAdpcm = 1;

const std::string kSquareWaveCodes = Bytes({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7E, 0x0F,
                                            0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F});

std::string SquareWaveData()
{
    std::vector<int> samples;
    for (int i = 0; i < 28; ++i) {
        samples.push_back(i % 2 == 0 ? 32767 : -32768);
    }
    return Samples16(samples);
}

class ConvertWavTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }

    std::string Put(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir / name;
        WriteBytes(path, bytes);
        return path;
    }

    TempFolder m_dir;
    SilentReport<> m_view;
};

// ---- the output name ----

struct NameCase {
    const char* input;
    const char* output;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.input;
}

class SoundOutputPathTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SoundOutputPathTest, ReplacesWhatFollowsTheLastDotOfTheFileNameAndStaysInItsFolder)
{
    EXPECT_EQ(SoundOutputPath(GetParam().input, "adm"), GetParam().output)
        << "the output would not be written beside its input";
}

INSTANTIATE_TEST_SUITE_P(Paths, SoundOutputPathTest,
    ::testing::Values(NameCase{"/snd/x.wav", "/snd/x.adm"},
                      NameCase{"/x", "/x.adm"},
                      NameCase{"/x.y.wav", "/x.y.adm"},
                      NameCase{"/a.b/c", "/a.b/c.adm"},
                      NameCase{"/a.b/c.wav", "/a.b/c.adm"},
                      NameCase{"my.sounds/beep", "my.sounds/beep.adm"},
                      NameCase{"beep", "beep.adm"},
                      NameCase{"/snd/.wav", "/snd/.adm"},
                      NameCase{"/snd/x.", "/snd/x.adm"}));

// ---- what is written ----

TEST_F(ConvertWavTest, RawModeCopiesTheSampleBytes)
{
    const std::string data = Samples16({1, -2, 300, -4000, 32767, -32768});
    const std::string wav = Put("tone.wav", CanonicalWav(data) + "trailing chunk bytes");

    EXPECT_EQ(ConvertWav(wav, kRaw, m_view), m_dir / "tone.snd");
    EXPECT_EQ(ReadBytes(m_dir / "tone.snd"), data);
    EXPECT_TRUE(m_view.messages.empty());
}

TEST_F(ConvertWavTest, AdpcmModeWritesTheCodeStream)
{
    const std::string wav = Put("square.wav", CanonicalWav(SquareWaveData() + Samples16({5})));

    EXPECT_EQ(ConvertWav(wav, kAdpcm, m_view), m_dir / "square.adm");
    EXPECT_EQ(ReadBytes(m_dir / "square.adm"), kSquareWaveCodes);
    EXPECT_TRUE(m_view.messages.empty());
}

struct FormatCase {
    const char* name;
    PcmFormat format;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class OtherPcmFormats : public ConvertWavTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(OtherPcmFormats, RawModeCopiesThemUnchangedAdpcmModeRefusesThem)
{
    const std::string data = Bytes({0x10, 0x80, 0xFF, 0x00, 0x7F, 0x01, 0x02, 0x03});
    const std::string wav = Put("music.wav", CanonicalWav(data, GetParam().format));

    EXPECT_EQ(ConvertWav(wav, kRaw, m_view), m_dir / "music.snd");
    EXPECT_EQ(ReadBytes(m_dir / "music.snd"), data);

    EXPECT_EQ(ConvertWav(wav, kAdpcm, m_view), "");
    EXPECT_EQ(m_view.messages, std::vector<std::string>{"Err, ADPCM support only 16bit PCM MONO"});
    EXPECT_FALSE(Exists(m_dir / "music.adm"));
}

INSTANTIATE_TEST_SUITE_P(Formats, OtherPcmFormats,
    ::testing::Values(FormatCase{"Stereo16", {1, 2, 16}},
                      FormatCase{"Mono8", {1, 1, 8}},
                      FormatCase{"Stereo8", {1, 2, 8}}),
    soundtest::CaseName());

TEST_F(ConvertWavTest, EmptySampleDataGivesAnEmptyOutputInEitherMode)
{
    const std::string wav = Put("empty.wav", CanonicalWav(""));
    for (const int mode : {kRaw, kAdpcm}) {
        const std::string out = ConvertWav(wav, mode, m_view);
        EXPECT_EQ(out, m_dir / (mode == kRaw ? "empty.snd" : "empty.adm"));
        EXPECT_TRUE(Exists(out));
        EXPECT_EQ(ReadBytes(out), "");
    }
    EXPECT_TRUE(m_view.messages.empty());
}

TEST_F(ConvertWavTest, AnInputInADottedFolderWritesBesideItAndLeavesTheParentAlone)
{
    ASSERT_TRUE(std::filesystem::create_directory(m_dir / "my.sounds"));
    const std::string wav = Put("my.sounds/beep", CanonicalWav(SquareWaveData()));
    WriteBytes(m_dir / "my.adm", "someone else's file");

    EXPECT_EQ(ConvertWav(wav, kAdpcm, m_view), m_dir / "my.sounds/beep.adm");
    EXPECT_EQ(ReadBytes(m_dir / "my.sounds/beep.adm"), kSquareWaveCodes);
    EXPECT_EQ(ReadBytes(m_dir / "my.adm"), "someone else's file") << "a file outside the folder was replaced";
}

// ---- an output that would replace its own input ----

enum class Link { None, Symbolic, Hard };

struct OwnInputCase {
    const char* name;
    const char* input;
    int mode;
    Link link;  // the output's name is a link to the input
};

void PrintTo(const OwnInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class OwnInput : public ConvertWavTest, public ::testing::WithParamInterface<OwnInputCase> {};

TEST_P(OwnInput, IsRefusedWithABoxAndTheInputStaysAsItWas)
{
    const OwnInputCase& c = GetParam();
    const std::string bytes = CanonicalWav(SquareWaveData());
    const std::string wav = Put(c.input, bytes);
    const std::string output = SoundOutputPath(wav, c.mode == kRaw ? "snd" : "adm");
    if (c.link == Link::Symbolic) {
        ASSERT_EQ(::symlink(wav.c_str(), output.c_str()), 0);
    } else if (c.link == Link::Hard) {
        ASSERT_EQ(::link(wav.c_str(), output.c_str()), 0);
    }

    EXPECT_EQ(ConvertWav(wav, c.mode, m_view), "");

    EXPECT_EQ(m_view.messages, std::vector<std::string>{"Can not write \"" + output + "\", it is the input file"});
    EXPECT_EQ(ReadBytes(wav), bytes) << "the input was replaced by its own output";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnInput,
    ::testing::Values(OwnInputCase{"AdmInputInAdpcmMode", "keep.adm", kAdpcm, Link::None},
                      OwnInputCase{"SndInputInRawMode", "keep.snd", kRaw, Link::None},
                      OwnInputCase{"OutputNameLinksToTheInput", "tone.wav", kAdpcm, Link::Symbolic},
                      OwnInputCase{"OutputNameIsAHardLinkOfTheInput", "tone.wav", kRaw, Link::Hard}),
    soundtest::CaseName());

TEST_F(ConvertWavTest, AnOutputWrittenEarlierInTheRunIsNotReplaced)
{
    ConvertRunFiles runFiles;
    const std::string first = Put("t.wav", CanonicalWav(SquareWaveData()));
    const std::string second = Put("t.aif", CanonicalWav(Samples16({1, 2, 3, 4})));

    EXPECT_EQ(ConvertWav(first, kAdpcm, m_view, &runFiles), m_dir / "t.adm");
    EXPECT_EQ(ConvertWav(second, kAdpcm, m_view, &runFiles), "");

    EXPECT_EQ(m_view.messages,
              std::vector<std::string>{"Can not write \"" + (m_dir / "t.adm") + "\", it was written by this run already"});
    EXPECT_EQ(ReadBytes(m_dir / "t.adm"), kSquareWaveCodes) << "the first result was lost";
}

// ---- an output that the file system refuses only when it is closed ----

class RefusedAtClose : public ConvertWavTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedAtClose, IsReportedAndLeavesNoOutput)
{
    const int nAdpcm = GetParam();
    const std::string wav = Put("tone.wav", CanonicalWav(SquareWaveData()));
    const std::string output = SoundOutputPath(wav, nAdpcm == kAdpcm ? "adm" : "snd");
    ConvertRunFiles runFiles;
    const failingclose::Scope failing(output);

    EXPECT_EQ(ConvertWav(wav, nAdpcm, m_view, &runFiles), "") << "an output the file system refused was reported written";

    EXPECT_GE(failingclose::FailedCloses(), 1);
    EXPECT_EQ(m_view.messages, std::vector<std::string>{"Can not write \"" + output + "\""});
    EXPECT_FALSE(std::filesystem::exists(output)) << "a refused output was left behind";
    EXPECT_TRUE(runFiles.written.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedAtClose, ::testing::Values(kRaw, kAdpcm),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == kAdpcm ? "Adm" : "Snd"; });

// ---- an output that cannot be created: the box names it, nothing else changes ----

struct BlockedOutputCase {
    const char* name;
    // Puts something in the way of the output and returns what holds it there, if anything.
    std::function<std::unique_ptr<ExclusiveFile>(const std::string& output)> block;
};

void PrintTo(const BlockedOutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockedOutput : public ConvertWavTest, public ::testing::WithParamInterface<BlockedOutputCase> {};

TEST_P(BlockedOutput, IsReportedByNameAndNothingIsWritten)
{
    const std::string wav = Put("tone.wav", CanonicalWav(Samples16({1, 2, 3, 4})));
    const std::string output = m_dir / "tone.adm";
    const auto holder = GetParam().block(output);

    EXPECT_EQ(ConvertWav(wav, kAdpcm, m_view), "");

    EXPECT_EQ(m_view.messages, std::vector<std::string>{"Can not write \"" + output + "\""})
        << "the user was not told why the file was not converted";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockedOutput,
    ::testing::Values(
        BlockedOutputCase{"FolderInTheWay",
                          [](const std::string& output) {
                              EXPECT_TRUE(std::filesystem::create_directory(output));
                              return std::unique_ptr<ExclusiveFile>();
                          }},
        BlockedOutputCase{"HeldByAnotherOpener",
                          [](const std::string& output) {
                              auto holder = std::make_unique<ExclusiveFile>();
                              EXPECT_TRUE(holder->Open(output, ExclusiveFile::Mode::CreateWrite));
                              return holder;
                          }},
        BlockedOutputCase{"FifoNobodyReads",
                          [](const std::string& output) {
                              EXPECT_EQ(::mkfifo(output.c_str(), 0600), 0);
                              return std::unique_ptr<ExclusiveFile>();
                          }}),
    soundtest::CaseName());

TEST_F(ConvertWavTest, AnOutputNameTooLongIsReportedByName)
{
    const std::string stem(253, 'n');  // the input's name fits; with ".adm" the output's does not
    const std::string wav = Put(stem + ".w", CanonicalWav(Samples16({1, 2})));

    EXPECT_EQ(ConvertWav(wav, kAdpcm, m_view), "");
    EXPECT_EQ(m_view.messages, std::vector<std::string>{"Can not write \"" + (m_dir / (stem + ".adm")) + "\""});
}

TEST_F(ConvertWavTest, AnOutputInAReadOnlyFolderIsReportedByName)
{
    ASSERT_TRUE(std::filesystem::create_directory(m_dir / "ro"));
    const std::string wav = Put("ro/tone.wav", CanonicalWav(Samples16({1, 2})));
    ASSERT_EQ(::chmod((m_dir / "ro").c_str(), 0555), 0);

    std::string strOutput;
    {
        // Root writes into a read-only folder: the run writes as an unprivileged user.
        const UnprivilegedFiles user(m_dir.Path());
        if (!user.Ok()) {
            GTEST_SKIP() << "files cannot be written as an unprivileged user here, and root writes everywhere";
        }
        strOutput = ConvertWav(wav, kAdpcm, m_view);
    }
    EXPECT_EQ(strOutput, "");
    EXPECT_EQ(m_view.messages, std::vector<std::string>{"Can not write \"" + (m_dir / "ro/tone.adm") + "\""});
    ::chmod((m_dir / "ro").c_str(), 0755);
}

// ---- inputs that are no regular file: refused at once, never waited on ----

TEST_F(ConvertWavTest, AnInputThatIsNoRegularFileCannotBeOpened)
{
    const std::string fifo = m_dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& input : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
        SCOPED_TRACE(input);
        m_view.messages.clear();
        EXPECT_EQ(ConvertWav(input, kRaw, m_view), "");
        EXPECT_EQ(m_view.messages, std::vector<std::string>{"Can not open \"" + input + "\""});
    }
    EXPECT_FALSE(Exists(m_dir / "pipe.snd"));
}

// ---- refusals: the message, and no output file ----

struct RefusalCase {
    const char* name;
    std::string bytes;      // empty: no file at all
    int mode;
    const char* message;    // %s stands for the input path
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refusals : public ConvertWavTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ShowTheMessageAndWriteNothing)
{
    const RefusalCase& c = GetParam();
    const std::string wav = m_dir / "in.wav";
    if (!c.bytes.empty()) {
        WriteBytes(wav, c.bytes);
    }

    EXPECT_EQ(ConvertWav(wav, c.mode, m_view), "");

    char expected[512];
    std::snprintf(expected, sizeof expected, c.message, wav.c_str());
    EXPECT_EQ(m_view.messages, std::vector<std::string>{expected});
    EXPECT_FALSE(Exists(m_dir / "in.snd"));
    EXPECT_FALSE(Exists(m_dir / "in.adm"));
}

std::string WithByte(std::string bytes, size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}

const std::string kGood = CanonicalWav(Samples16({1, 2, 3, 4}));

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"Missing", "", kRaw, "Can not open \"%s\""},
        RefusalCase{"HeaderOf43Bytes", kGood.substr(0, 43), kRaw, "Faild read data from \"%s\""},
        RefusalCase{"LowerCaseRiff", WithByte(kGood, 0, 'r'), kRaw, "Error, Unsupport Wave Format"},
        RefusalCase{"NotWave", WithByte(kGood, 8, 'A'), kRaw, "Error, Unsupport Wave Format"},
        RefusalCase{"NotFmt", WithByte(kGood, 15, '_'), kRaw, "Error, Unsupport Wave Format"},
        RefusalCase{"FloatingPoint", CanonicalWav(Samples16({1, 2}), {3, 1, 32}), kRaw,
                    "Error, Unsupport Wave Format"},
        RefusalCase{"FloatingPointInAdpcmMode", CanonicalWav(Samples16({1, 2}), {3, 1, 16}), kAdpcm,
                    "Error, Unsupport Wave Format"},
        RefusalCase{"LongFmtAndNoDataChunk", RiffWave(Chunk("fmt ", FmtBody({}, std::string(2, '\0'))) + Chunk("junk", "12345678")),
                    kAdpcm, "Error, Unsupport Wave Format"}),
    soundtest::CaseName());

TEST_F(ConvertWavTest, AnInputHeldElsewhereCannotBeOpened)
{
    const std::string wav = Put("busy.wav", kGood);
    ExclusiveFile other;
    ASSERT_TRUE(other.Open(wav, ExclusiveFile::Mode::Read));

    EXPECT_EQ(ConvertWav(wav, kRaw, m_view), "");
    EXPECT_EQ(m_view.messages, std::vector<std::string>{"Can not open \"" + wav + "\""});
    EXPECT_FALSE(Exists(m_dir / "busy.snd"));
}

// ---- other layouts: the data chunk is found by walking the chunks ----

struct LayoutCase {
    const char* name;
    std::string chunks;     // everything after "WAVE"
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kData = Samples16({100, -100, 2000, -2000, 30000, -30000});

class OtherLayouts : public ConvertWavTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(OtherLayouts, ConvertOnlyTheDataChunk)
{
    const std::string wav = Put("voice.wav", RiffWave(GetParam().chunks));

    EXPECT_EQ(ConvertWav(wav, kRaw, m_view), m_dir / "voice.snd");
    EXPECT_EQ(ReadBytes(m_dir / "voice.snd"), kData);

    std::string codes(kData.size() / 4, '\0');
    EncodeAdpcm(reinterpret_cast<const uint8_t*>(kData.data()), static_cast<uint32_t>(kData.size()),
                reinterpret_cast<uint8_t*>(codes.data()));
    EXPECT_EQ(ConvertWav(wav, kAdpcm, m_view), m_dir / "voice.adm");
    EXPECT_EQ(ReadBytes(m_dir / "voice.adm"), codes);
    EXPECT_TRUE(m_view.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OtherLayouts,
    ::testing::Values(
        LayoutCase{"FmtOf18Bytes", Chunk("fmt ", FmtBody({}, Le16(0))) + Chunk("data", kData)},
        LayoutCase{"ListBeforeData", Chunk("fmt ", FmtBody({})) + Chunk("LIST", "INFOISFT\4\0\0\0sox\0") +
                                         Chunk("data", kData)},
        LayoutCase{"OddChunkIsPadded", Chunk("fmt ", FmtBody({})) + Chunk("note", "odd") + Chunk("data", kData)},
        LayoutCase{"FactThenDataThenList", Chunk("fmt ", FmtBody({})) + Chunk("fact", Le32(6)) +
                                               Chunk("data", kData) + Chunk("LIST", "INFO")},
        // A 16-byte "fmt " chunk and no chunk named "data" anywhere: the canonical header is
        // taken as it stands, whatever the name at offset 36.
        LayoutCase{"CanonicalWithAnUpperCaseDataName", Chunk("fmt ", FmtBody({})) + Chunk("DATA", kData)},
        LayoutCase{"CanonicalWithListInPlaceOfData", Chunk("fmt ", FmtBody({})) + Chunk("LIST", kData)},
        LayoutCase{"CanonicalWithAZeroName", Chunk("fmt ", FmtBody({})) + Chunk(std::string(4, '\0').c_str(), kData)}),
    soundtest::CaseName());

// ---- sample data that spans the pieces it is converted in ----

// A loud random walk of nBytes bytes: the encoder's state at each piece boundary is far from
// its start state, so a boundary that restarted it would change the bytes after it.
std::string WanderingSamples(size_t nBytes)
{
    std::mt19937 random(4101);
    std::uniform_int_distribution<int> stepBy(-6000, 6000);
    std::vector<int> samples(nBytes / 2 + 1);
    int s = 0;
    for (int& sample : samples) {
        s = std::clamp(s + stepBy(random), -32768, 32767);
        sample = s;
    }
    std::string bytes = Samples16(samples);
    bytes.resize(nBytes);
    return bytes;
}

struct PieceSpanCase {
    const char* name;
    size_t nDataBytes;
};

void PrintTo(const PieceSpanCase& c, std::ostream* os)
{
    *os << c.name;
}

class PieceSpans : public ConvertWavTest, public ::testing::WithParamInterface<PieceSpanCase> {};

TEST_P(PieceSpans, GiveTheOutputsOfTheWholeData)
{
    const std::string data = WanderingSamples(GetParam().nDataBytes);
    const std::string wav = Put("long.wav", CanonicalWav(data));
    std::string codes(data.size() / 4 + 1, '\0');
    codes.resize(EncodeAdpcm(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                             reinterpret_cast<uint8_t*>(codes.data())));

    EXPECT_EQ(ConvertWav(wav, kRaw, m_view), m_dir / "long.snd");
    EXPECT_TRUE(ReadBytes(m_dir / "long.snd") == data) << "the .snd file is not the WAV file's sample data";
    EXPECT_EQ(ConvertWav(wav, kAdpcm, m_view), m_dir / "long.adm");
    const std::string adm = ReadBytes(m_dir / "long.adm");
    ASSERT_EQ(adm.size(), codes.size()) << "the .adm file has the wrong length";
    const auto mismatch = std::mismatch(adm.begin(), adm.end(), codes.begin());
    EXPECT_TRUE(mismatch.first == adm.end())
        << "the device would play a different sound from byte " << (mismatch.first - adm.begin()) << " on";
    EXPECT_TRUE(m_view.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PieceSpans,
    ::testing::Values(PieceSpanCase{"OneSamplePairShortOfAPiece", kSoundPieceBytes - 4},
                      PieceSpanCase{"ExactlyOnePiece", kSoundPieceBytes},
                      PieceSpanCase{"AnOddSampleOverAPiece", kSoundPieceBytes + 2},
                      PieceSpanCase{"AnOddByteOverAPiece", kSoundPieceBytes + 1},
                      PieceSpanCase{"TwoPiecesAndThreeSamplesAndAByte", 2 * kSoundPieceBytes + 7},
                      PieceSpanCase{"TwoPiecesAndMostOfAThird", 3 * kSoundPieceBytes - 1002}),
    soundtest::CaseName());

// ---- a header that promises more than the file holds ----

TEST_F(ConvertWavTest, OnlyTheSampleBytesInTheFileAreConverted)
{
    std::string bytes = CanonicalWav(kData);
    bytes.replace(40, 4, Le32(1000));  // dataSize
    const std::string wav = Put("cut.wav", bytes);

    EXPECT_EQ(ConvertWav(wav, kRaw, m_view), m_dir / "cut.snd");
    EXPECT_EQ(ReadBytes(m_dir / "cut.snd"), kData);
    EXPECT_EQ(ConvertWav(wav, kAdpcm, m_view), m_dir / "cut.adm");
    EXPECT_EQ(ReadBytes(m_dir / "cut.adm").size(), kData.size() / 4);
    EXPECT_TRUE(m_view.messages.empty());
}

// Runs fn under a resource limit and ends the process with fn's result as its exit code.
template <typename Resource, typename Fn>
[[noreturn]] void ExitWithResultUnderLimit(Resource resource, rlim_t limit, Fn fn)
{
    std::signal(SIGXFSZ, SIG_IGN);  // a write over the file-size limit fails instead of killing
    const rlimit lim{limit, limit};
    ::setrlimit(resource, &lim);
    std::_Exit(fn() ? 0 : 1);
}

// Runs fn in a child process, so that the limit never reaches the test binary itself.
#define EXPECT_TRUE_UNDER_LIMIT(resource, limit, fn) \
    EXPECT_EXIT(ExitWithResultUnderLimit((resource), (limit), (fn)), ::testing::ExitedWithCode(0), "")

TEST_F(ConvertWavTest, AHeaderClaiming4GiBDoesNotTake4GiB)
{
    if (KX905_UNDER_SANITIZER) {
        GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
    }
    std::string bytes = CanonicalWav("");
    bytes.replace(40, 4, Le32(0xFFFFFFFFu));
    const std::string wav = Put("huge.wav", bytes);

    EXPECT_TRUE_UNDER_LIMIT(RLIMIT_AS, rlim_t{1} << 30, [&] {
        const bool ok = ConvertWav(wav, kAdpcm, m_view) == m_dir / "huge.adm" && m_view.messages.empty() &&
                        ReadBytes(m_dir / "huge.adm").empty();
        if (!ok) {
            std::fprintf(stderr, "a 44-byte file was not converted to an empty file within 1 GiB\n");
        }
        return ok;
    });
}

TEST_F(ConvertWavTest, SampleDataThatDoesNotFitInMemoryIsReported)
{
    if (KX905_UNDER_SANITIZER) {
        GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
    }
    // A sparse file of 1.5 GiB: no disk space taken, but too large for a 1 GiB address space.
    std::string bytes = CanonicalWav("");
    const uint32_t nData = 3u << 29;
    bytes.replace(40, 4, Le32(nData));
    const std::string wav = Put("long.wav", bytes);
    ASSERT_EQ(::truncate(wav.c_str(), static_cast<off_t>(44 + static_cast<uint64_t>(nData))), 0);

    EXPECT_TRUE_UNDER_LIMIT(RLIMIT_AS, rlim_t{1} << 30, [&] {
        const bool ok = ConvertWav(wav, kRaw, m_view).empty() &&
                        m_view.messages == std::vector<std::string>{"Not enough memory to convert \"" + wav + "\""} &&
                        !Exists(m_dir / "long.snd");
        if (!ok) {
            std::fprintf(stderr, "the user was not told that the file does not fit in memory\n");
        }
        return ok;
    });
}

struct LaterPieceCase {
    const char* name;
    int mode;
    const char* output;
    rlim_t nFileLimit;  // beyond the output's first piece, short of its second
};

void PrintTo(const LaterPieceCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaterPieceFails : public ConvertWavTest, public ::testing::WithParamInterface<LaterPieceCase> {};

TEST_P(LaterPieceFails, RemovesTheOutputAndReportsIt)
{
    const LaterPieceCase& c = GetParam();
    const std::string wav = Put("long.wav", CanonicalWav(WanderingSamples(2 * kSoundPieceBytes + 8)));
    const std::string output = m_dir / c.output;

    EXPECT_TRUE_UNDER_LIMIT(RLIMIT_FSIZE, c.nFileLimit, [&] {
        const bool ok = ConvertWav(wav, c.mode, m_view).empty() &&
                        m_view.messages == std::vector<std::string>{"Can not write \"" + output + "\""} &&
                        !Exists(output);
        if (!ok) {
            std::fprintf(stderr, "a cut-off %s was left behind or the failure was not shown\n", c.output);
        }
        return ok;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LaterPieceFails,
    ::testing::Values(LaterPieceCase{"Raw", kRaw, "long.snd", rlim_t{kSoundPieceBytes + 4096}},
                      LaterPieceCase{"Adpcm", kAdpcm, "long.adm", rlim_t{kSoundPieceBytes / 4 + 4096}}),
    soundtest::CaseName());

TEST_F(ConvertWavTest, AnOutputThatCannotBeWrittenWholeIsRemovedAndReported)
{
    const std::string data(64 * 1024, '\x55');
    const std::string wav = Put("big.wav", CanonicalWav(data));

    // Files of this process may grow to 4 KiB only: the write of 64 KiB fails half-way.
    EXPECT_TRUE_UNDER_LIMIT(RLIMIT_FSIZE, rlim_t{4096}, [&] {
        const bool ok = ConvertWav(wav, kRaw, m_view).empty() &&
                        m_view.messages == std::vector<std::string>{"Can not write \"" + (m_dir / "big.snd") + "\""} &&
                        !Exists(m_dir / "big.snd");
        if (!ok) {
            std::fprintf(stderr, "a cut-off .snd file was left behind or the failure was not shown\n");
        }
        return ok;
    });
}

// ---- an output cut short, reached through a link: taken back through the file ----

// "big.wav" holds 64 KiB of samples in a folder with a folder "elsewhere" beside it; files may
// grow to 4 KiB only, so neither output can be written whole.
struct LinkedOutputCase {
    const char* name;
    int mode;
    void (*make)(const std::string& folder, const std::string& output);  // the names the output leads through
    std::map<std::string, std::string> left;  // every name afterwards but big.wav (foldernames::NamesIn)
};

void PrintTo(const LinkedOutputCase& c, std::ostream* os)
{
    *os << c.name;
}

void SymbolicLinkToRealFile(const std::string& folder, const std::string& output)
{
    WriteBytes(folder + "/elsewhere/real", "earlier sounds");
    EXPECT_EQ(::symlink("elsewhere/real", output.c_str()), 0);
}

void HardLinkOfOtherFile(const std::string& folder, const std::string& output)
{
    WriteBytes(folder + "/elsewhere/other", "earlier sounds");
    EXPECT_EQ(::link((folder + "/elsewhere/other").c_str(), output.c_str()), 0);
}

void DanglingLink(const std::string&, const std::string& output)
{
    EXPECT_EQ(::symlink("elsewhere/new", output.c_str()), 0);
}

class LinkedOutput : public ConvertWavTest, public ::testing::WithParamInterface<LinkedOutputCase> {};

TEST_P(LinkedOutput, ThatCannotBeWrittenWholeLeavesNoNameHoldingPartOfIt)
{
    const LinkedOutputCase& c = GetParam();
    const std::string wav = Put("big.wav", CanonicalWav(std::string(64 * 1024, '\x55')));
    ASSERT_TRUE(std::filesystem::create_directory(m_dir / "elsewhere"));
    const std::string output = SoundOutputPath(wav, c.mode == kRaw ? "snd" : "adm");
    c.make(m_dir.Path(), output);

    filesizelimit::RunUnderFileSizeLimit(4096, [&]() -> std::string {
        if (!ConvertWav(wav, c.mode, m_view).empty()) {
            return "an output that could not be written was reported as made";
        }
        if (m_view.messages != std::vector<std::string>{"Can not write \"" + output + "\""}) {
            return "the user was not told that the output could not be written";
        }
        std::map<std::string, std::string> names = foldernames::NamesIn(m_dir.Path());
        names.erase("big.wav");
        if (names != c.left) {
            return "a name holds part of the output, or the user's link is gone: " + foldernames::Describe(names);
        }
        return {};
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedOutput,
    ::testing::Values(
        LinkedOutputCase{"SndThroughASymbolicLink", kRaw, SymbolicLinkToRealFile,
                         {{"elsewhere", "folder"}, {"big.snd", "-> elsewhere/real"}}},
        LinkedOutputCase{"AdmThroughASymbolicLink", kAdpcm, SymbolicLinkToRealFile,
                         {{"elsewhere", "folder"}, {"big.adm", "-> elsewhere/real"}}},
        LinkedOutputCase{"SndThroughADanglingLink", kRaw, DanglingLink,
                         {{"elsewhere", "folder"}, {"big.snd", "-> elsewhere/new"}}},
        LinkedOutputCase{"SndHardLinkedElsewhere", kRaw, HardLinkOfOtherFile,
                         {{"elsewhere", "folder"}, {"elsewhere/other", ""}}},
        LinkedOutputCase{"AdmHardLinkedElsewhere", kAdpcm, HardLinkOfOtherFile,
                         {{"elsewhere", "folder"}, {"elsewhere/other", ""}}}),
    soundtest::CaseName());

}  // namespace
