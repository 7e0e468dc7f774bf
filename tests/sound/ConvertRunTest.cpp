#include "sound/ConvertRun.h"

#include "RecordingReport.h"
#include "RowList.h"
#include "TempFolder.h"
#include "WavFiles.h"
#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"
#include "sound/AdpcmEncoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace soundtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every call the run makes on its report, in order (RecordingReport), the Convert run's own as
// "Finished".
class FakeConvertView : public RecordingReport<IConvertReport> {
public:
    FakeConvertView() { bAnswerYes = false; }

    IFileRows& Inputs() override { return adpcmList; }
    IFileRows& Outputs() override { return fileSystemList; }
    void Finished() override { Add("Finished"); }

    RowList adpcmList;
    RowList fileSystemList;
};

// Gives the scripted seconds in turn, the last one from then on.
class ScriptedClock : public IWorkerClock {
public:
    explicit ScriptedClock(std::vector<int64_t> seconds) : m_seconds(std::move(seconds)) {}
    int64_t NowSeconds() override
    {
        const int64_t now = m_seconds[std::min(m_nNext, m_seconds.size() - 1)];
        ++m_nNext;
        return now;
    }
    void SleepMs(unsigned) override {}

private:
    std::vector<int64_t> m_seconds;
    size_t m_nNext = 0;
};

std::string Done(const std::string& name)
{
    return " >> " + name + "  Encoded!!\r\n\r\n --> Completed!!\r\n";
}

class ConvertRunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }

    // A small 16-bit mono WAV file, listed on the ADPCM page.
    std::string List(const std::string& name, uint64_t nFakeSize = 0)
    {
        const std::string path = m_dir / name;
        WriteBytes(path, CanonicalWav(Samples16({100, -200, 300, -400, 500, -600, 700, -800})));
        if (nFakeSize != 0) {
            m_fakeSizes[path] = nFakeSize;
        }
        m_view.adpcmList.AddRow(path);
        return path;
    }

    // A listed file that is gone by the time the run reaches it.
    std::string ListMissing(const std::string& name)
    {
        const std::string path = m_dir / name;
        m_view.adpcmList.AddRow(path);
        return path;
    }

    // Sizes can be faked per path; the others are the real ones.
    RunOutcome Run(bool bAdpcm, bool bAutoMove)
    {
        const auto fileSize = [this](const std::string& strPath) {
            const auto it = m_fakeSizes.find(strPath);
            return it != m_fakeSizes.end() ? it->second : ExclusiveFileSize(strPath);
        };
        return ConvertRun(m_view, m_clock, fileSize).Run({bAdpcm, bAutoMove});
    }

    TempFolder m_dir;
    FakeConvertView m_view;
    std::map<std::string, uint64_t> m_fakeSizes;
    ScriptedClock m_clock{{1000}};
};

TEST_F(ConvertRunTest, AnEmptyListOnlySaysSo)
{
    EXPECT_EQ(Run(true, true), RunOutcome::Completed) << "nothing to convert is no failure";
    EXPECT_THAT(m_view.events, ElementsAre("Box: Can't Create File List!!\r\n",
                                           "Log: Can't Create File List!!\r\n"))
        << "the bar or the labels changed although nothing was converted";
}

// How the bar and the amount label follow a list's total size: the bar counts whole 4 MiB
// units up to 100 of them, and per cent from there; the label counts KiB in 64 bits.
struct ProgressCase {
    const char* name;
    std::vector<uint64_t> sizes;         // the listed files' sizes, as the run weighs them
    std::vector<std::string> prefixes;   // the events the case looks at
    std::vector<std::string> expected;
};

void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.name;
}

const ProgressCase kProgressCases[] = {
    {"UnderFourMiBTheBarStaysEmptyAndTheLabelCounts",
     {1000000, 1000000, 1000000},
     {"Range: ", "Step: ", "Pos: ", "ShowText: ", "Size: "},
     {"Range: 0-0", "Step: 1", "Pos: 0", "ShowText: 1", "Size: 0 / 2929Kbyte",
      "Pos: 0", "Size: 976 / 2929Kbyte",
      "Pos: 0", "Size: 1953 / 2929Kbyte",
      "Pos: 0", "Size: 2929 / 2929Kbyte",
      "Pos: 0", "ShowText: 0", "Size: 0 / 0Kbyte"}},
    {"TheBarCountsWholeFourMiBUnits",
     {4194304, 4194304},
     {"Range: ", "Pos: "},
     {"Range: 0-2", "Pos: 0", "Pos: 1", "Pos: 2", "Pos: 0"}},
    {"FromOneHundredUnitsTheBarCountsPerCent",
     {100000000, 400000000},
     {"Range: ", "Pos: "},
     {"Range: 0-100", "Pos: 0", "Pos: 20", "Pos: 100", "Pos: 0"}},
    {"ListsOfFourGiBAndMoreStillShowTrueFigures",
     {3000000000u, 3000000000u},
     {"Range: ", "Pos: ", "Size: "},
     {"Range: 0-100", "Pos: 0", "Size: 0 / 5859375Kbyte",
      "Pos: 50", "Size: 2929687 / 5859375Kbyte",
      "Pos: 100", "Size: 5859375 / 5859375Kbyte",
      "Pos: 0", "Size: 0 / 0Kbyte"}},
};

class ConvertRunProgressTest : public ConvertRunTest,
                               public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ConvertRunProgressTest, BarAndAmountFollowTheListsTotalSize)
{
    const ProgressCase& c = GetParam();
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        List(std::string(1, static_cast<char>('a' + i)) + ".wav", c.sizes[i]);
    }
    Run(true, false);

    EXPECT_THAT(EventsStartingWith(m_view.events, c.prefixes), ::testing::ElementsAreArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConvertRunProgressTest, ::testing::ValuesIn(kProgressCases),
                         [](const ::testing::TestParamInfo<ProgressCase>& p) { return std::string(p.param.name); });

TEST_F(ConvertRunTest, TheTimeLabelShowsMinutesAndSecondsSinceTheStart)
{
    m_clock = ScriptedClock({5000, 5007, 5125});
    List("a.wav");
    List("b.wav");
    Run(true, false);

    EXPECT_THAT(m_view.Only({"Time: "}), ElementsAre("Time: 0:00", "Time: 0:07", "Time: 2:05", "Time: 0:00"));
}

TEST_F(ConvertRunTest, AutoMoveLeavesOnlyTheFailedRowAndMovesTheOutputs)
{
    m_view.fileSystemList.AddRow("/flash/boot.bin");
    List("a.wav");
    const std::string missing = ListMissing("b.wav");
    List("c.wav");
    Run(true, true);

    EXPECT_THAT(m_view.Only({"Box: "}), ElementsAre("Box: Can not open \"" + missing + "\""));
    EXPECT_THAT(m_view.adpcmList.Paths(), ElementsAre(missing));
    EXPECT_THAT(m_view.fileSystemList.Paths(), ElementsAre("/flash/boot.bin", m_dir / "a.adm", m_dir / "c.adm"));
    EXPECT_EQ(m_view.log, Done("a.wav") + Done("c.wav"));
}

TEST_F(ConvertRunTest, WithoutAutoMoveBothListsStayAsTheyWere)
{
    m_view.fileSystemList.AddRow("/flash/boot.bin");
    const std::string a = List("a.wav");
    const std::string missing = ListMissing("b.wav");
    const std::string c = List("c.wav");
    Run(true, false);

    EXPECT_THAT(m_view.Only({"Box: "}), ElementsAre("Box: Can not open \"" + missing + "\""));
    EXPECT_THAT(m_view.adpcmList.Paths(), ElementsAre(a, missing, c));
    EXPECT_THAT(m_view.fileSystemList.Paths(), ElementsAre("/flash/boot.bin"));
    EXPECT_EQ(m_view.log, Done("a.wav") + Done("c.wav"));
    EXPECT_TRUE(Exists(m_dir / "a.adm"));
    EXPECT_TRUE(Exists(m_dir / "c.adm"));
}

TEST_F(ConvertRunTest, ARunEndsCompletedOnlyWhenEveryRowWasConverted)
{
    List("a.wav");
    EXPECT_EQ(Run(true, false), RunOutcome::Completed);
    ListMissing("b.wav");
    EXPECT_EQ(Run(true, false), RunOutcome::Failed) << "a row passed over still counted as done";
}

TEST_F(ConvertRunTest, RawModeMovesTheSndOutputs)
{
    List("a.wav");
    List("b.wav");
    Run(false, true);

    EXPECT_THAT(m_view.adpcmList.Paths(), IsEmpty());
    EXPECT_THAT(m_view.fileSystemList.Paths(), ElementsAre(m_dir / "a.snd", m_dir / "b.snd"));
}

TEST_F(ConvertRunTest, AFailedRowChangesNeitherBarNorLabelsNorLog)
{
    const std::string missing = ListMissing("gone.wav");
    Run(true, true);

    EXPECT_THAT(m_view.events,
                ElementsAre("Range: 0-0", "Step: 1", "Pos: 0", "ShowText: 1", "Size: 0 / 0Kbyte", "Time: 0:00",
                            "Box: Can not open \"" + missing + "\"",
                            "Pos: 0", "ShowText: 0", "Size: 0 / 0Kbyte", "Time: 0:00", "Finished"));
}

TEST_F(ConvertRunTest, EachConvertedFileReportsInThisOrder)
{
    m_clock = ScriptedClock({0, 61});
    List("a.wav", 2048);
    Run(true, true);

    EXPECT_THAT(m_view.events,
                ElementsAre("Range: 0-0", "Step: 1", "Pos: 0", "ShowText: 1", "Size: 0 / 2Kbyte", "Time: 0:00",
                            "Pos: 0", "Size: 2 / 2Kbyte", "Time: 1:01", "Log:  >> a.wav  Encoded!!\r\n",
                            "Log: \r\n --> Completed!!\r\n",
                            "Pos: 0", "ShowText: 0", "Size: 0 / 0Kbyte", "Time: 0:00", "Finished"));
}

// The window wakes once per bracket: a run that reported call by call would spend longer in the
// window's event loop than in the conversion of a short sound. A failed row's box stands alone.
TEST_F(ConvertRunTest, WhatTheUserSeesOfEachConvertedFileIsReportedInOneBatch)
{
    const std::string missing = ListMissing("gone.wav");
    List("a.wav", 2048);
    m_view.bRecordBatches = true;
    m_view.adpcmList.onRemove = [this] { m_view.Add("RemoveRow"); };
    Run(true, true);

    EXPECT_THAT(m_view.events,
                ElementsAre("Batch {", "Range: 0-0", "Step: 1", "Pos: 0", "ShowText: 1", "Size: 0 / 2Kbyte",
                            "Time: 0:00", "}",
                            "Box: Can not open \"" + missing + "\"",
                            "Batch {", "Pos: 0", "Size: 2 / 2Kbyte", "Time: 0:00", "Log:  >> a.wav  Encoded!!\r\n",
                            "RemoveRow", "Log: \r\n --> Completed!!\r\n", "}",
                            "Batch {", "Pos: 0", "ShowText: 0", "Size: 0 / 0Kbyte", "Time: 0:00", "Finished", "}"));
    EXPECT_EQ(m_view.fileSystemList.rows.size(), 1u);
}

TEST_F(ConvertRunTest, RowsRemovedByTheUserDuringTheRunDoNotChangeWhatIsConverted)
{
    const std::string missing = ListMissing("first.wav");
    List("a.wav");
    List("c.wav");
    // While the first row's message box is open, the user removes that row and adds another.
    m_view.onEvent = [&](const std::string& strEvent) {
        if (strEvent.rfind("Box: ", 0) != 0) {
            return;
        }
        const auto rows = m_view.adpcmList.TakeRows();
        m_view.adpcmList.RemoveRow(rows.front().nId);
        m_view.adpcmList.AddRow(m_dir / "added.wav");
    };
    Run(true, true);

    EXPECT_EQ(m_view.log, Done("a.wav") + Done("c.wav"));
    EXPECT_THAT(m_view.fileSystemList.Paths(), ElementsAre(m_dir / "a.adm", m_dir / "c.adm"));
    EXPECT_THAT(m_view.adpcmList.Paths(), ElementsAre(m_dir / "added.wav"))
        << "the run removed a row it had not converted";
}

TEST_F(ConvertRunTest, TwoInputsWithOneOutputNameKeepTheFirstResultAndMoveItOnce)
{
    const std::vector<int> firstSamples = {100, -200, 300, -400, 500, -600, 700, -800};
    List("t.wav");
    const std::string second = m_dir / "t.aif";
    WriteBytes(second, CanonicalWav(Samples16({9000, 9000, -9000, -9000, 1, 2, 3, 4})));
    m_view.adpcmList.AddRow(second);
    List("u.wav");
    Run(true, true);

    const std::string output = m_dir / "t.adm";
    EXPECT_THAT(m_view.Only({"Box: "}),
                ElementsAre("Box: Can not write \"" + output + "\", it was written by this run already"));
    std::string firstCodes(firstSamples.size() / 2, '\0');
    const std::string firstData = Samples16(firstSamples);
    firstCodes.resize(EncodeAdpcm(reinterpret_cast<const uint8_t*>(firstData.data()),
                                  static_cast<uint32_t>(firstData.size()),
                                  reinterpret_cast<uint8_t*>(firstCodes.data())));
    EXPECT_EQ(ReadBytes(output), firstCodes) << "the first file's result was replaced by the second's";
    EXPECT_THAT(m_view.adpcmList.Paths(), ElementsAre(second)) << "the refused row must stay listed";
    EXPECT_THAT(m_view.fileSystemList.Paths(), ElementsAre(output, m_dir / "u.adm"))
        << "one output was moved twice";
    EXPECT_EQ(m_view.log, Done("t.wav") + Done("u.wav"));
}

// One WAV listed again, by the same path or another name of the same file: converting it again
// writes the same bytes, so each of its rows is converted as any other row, without a box.
struct ListedAgainCase {
    const char* name;
    // Lists the second name of "t.wav" and returns it.
    std::string (*listAgain)(const std::string& strWav);
};

void PrintTo(const ListedAgainCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListedAgain : public ConvertRunTest, public ::testing::WithParamInterface<ListedAgainCase> {};

TEST_P(ListedAgain, IsConvertedForEachRowAndMovedEachTime)
{
    const std::string wav = List("t.wav");
    const std::string again = GetParam().listAgain(wav);
    ASSERT_FALSE(again.empty());
    m_view.adpcmList.AddRow(again);

    EXPECT_EQ(Run(true, true), RunOutcome::Completed);

    const std::string output = m_dir / "t.adm";
    EXPECT_THAT(m_view.Only({"Box: "}), IsEmpty()) << "a file listed twice was refused the second time";
    EXPECT_EQ(m_view.log, Done("t.wav") + Done(FileNamePart(again)));
    EXPECT_THAT(m_view.adpcmList.Paths(), IsEmpty()) << "a row that was converted stayed listed";
    EXPECT_THAT(m_view.fileSystemList.Paths(), ElementsAre(output, output));
    const std::string data = Samples16({100, -200, 300, -400, 500, -600, 700, -800});
    std::string codes(data.size() / 4, '\0');
    codes.resize(EncodeAdpcm(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                             reinterpret_cast<uint8_t*>(codes.data())));
    EXPECT_EQ(ReadBytes(output), codes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListedAgain,
    ::testing::Values(
        ListedAgainCase{"SamePath", [](const std::string& strWav) { return strWav; }},
        ListedAgainCase{"HardLinkUnderAnotherExtension",
                        [](const std::string& strWav) {
                            const std::string strLink = strWav.substr(0, strWav.size() - 3) + "wave";
                            return ::link(strWav.c_str(), strLink.c_str()) == 0 ? strLink : std::string();
                        }},
        ListedAgainCase{"SymbolicLinkUnderAnotherExtension",
                        [](const std::string& strWav) {
                            const std::string strLink = strWav.substr(0, strWav.size() - 3) + "lnk";
                            return ::symlink(strWav.c_str(), strLink.c_str()) == 0 ? strLink : std::string();
                        }}),
    CaseName());

TEST_F(ConvertRunTest, AnOutputNeverReplacesAnotherListedInput)
{
    // A WAV that happens to carry the name of another row's output ("t.adm") is still to be
    // converted; the earlier row must not destroy it.
    List("t.wav");
    const std::string misnamed = m_dir / "t.adm";
    const std::string misnamedBytes = CanonicalWav(Samples16({10, 20, 30, 40}));
    WriteBytes(misnamed, misnamedBytes);
    m_view.adpcmList.AddRow(misnamed);
    Run(true, false);

    EXPECT_THAT(m_view.Only({"Box: "}),
                ElementsAre("Box: Can not write \"" + misnamed + "\", it is listed for conversion",
                            "Box: Can not write \"" + misnamed + "\", it is the input file"));
    EXPECT_EQ(ReadBytes(misnamed), misnamedBytes) << "a listed input was overwritten by another row's output";
}

TEST_F(ConvertRunTest, ASecondRunReplacesTheOutputsOfTheFirst)
{
    List("a.wav");
    Run(true, false);
    Run(true, false);

    EXPECT_THAT(m_view.Only({"Box: "}), IsEmpty()) << "only outputs of the same run are kept";
    EXPECT_EQ(m_view.log, Done("a.wav") + Done("a.wav"));
}

}  // namespace
