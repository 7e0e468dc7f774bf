#include "sound/AdpcmEncoder.h"
#include "sound/ImaAdpcmTables.h"

#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using soundtest::Samples16;

// Encodes the data into a buffer larger than needed, and checks that the encoder wrote
// exactly the bytes it returned and nothing behind them.
std::vector<uint8_t> Encode(const std::string& data)
{
    const uint8_t kUntouched = 0xA5;
    std::vector<uint8_t> out(data.size() / 4 + 8, kUntouched);
    const uint32_t n = EncodeAdpcm(reinterpret_cast<const uint8_t*>(data.data()),
                                   static_cast<uint32_t>(data.size()), out.data());
    EXPECT_EQ(n, data.size() / 4) << "the .adm file would have the wrong length";
    for (size_t i = n; i < out.size(); ++i) {
        EXPECT_EQ(out[i], kUntouched) << "the encoder wrote past its result at byte " << i;
    }
    out.resize(n);
    return out;
}

std::vector<int> SquareWave(int nSamples)
{
    std::vector<int> samples;
    for (int i = 0; i < nSamples; ++i) {
        samples.push_back(i % 2 == 0 ? 32767 : -32768);
    }
    return samples;
}

struct StreamCase {
    const char* name;
    std::vector<int> samples;
    std::vector<uint8_t> expected;
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdpcmStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(AdpcmStream, GivesTheDevicesBytes)
{
    EXPECT_EQ(Encode(Samples16(GetParam().samples)), GetParam().expected)
        << "the device would play a different sound than the WAV file holds";
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, AdpcmStream,
    ::testing::Values(
        // Codes 3, 2, 7, 15, 1: high nibble first, the odd fifth code dropped.
        StreamCase{"SmallSteps", {7, 8, 30, -30, 0}, {0x32, 0x7F}},
        // The last two samples lie 1 below the predictor: sign only, predictor unchanged.
        StreamCase{"SignOnly", {7, 8, 30, -30, -11, -11}, {0x32, 0x7F, 0x88}},
        // At the twelfth sample the increment is cut to 16 bits and changes sign.
        StreamCase{"FullScaleSquareWave", SquareWave(28),
                   {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7E, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
        StreamCase{"Silence", std::vector<int>(8, 0), {0x00, 0x00, 0x00, 0x00}},
        StreamCase{"NoSample", {}, {}},
        StreamCase{"OneSample", {12345}, {}}),
    soundtest::CaseName());

TEST(EncodeAdpcm, IgnoresAnOddLastDataByte)
{
    for (const size_t length : {0u, 1u, 2u, 3u}) {
        EXPECT_TRUE(Encode(std::string(length, '\x40')).empty()) << length << " data bytes";
    }
    EXPECT_EQ(Encode(Samples16({7, 8}) + "\x7F"), std::vector<uint8_t>{0x32});
}

TEST(EncodeAdpcm, StartsEveryCallFromTheInitialState)
{
    const std::string loud = Samples16(SquareWave(28));
    Encode(loud);
    EXPECT_EQ(Encode(Samples16({7, 8, 30, -30})), (std::vector<uint8_t>{0x32, 0x7F}))
        << "a file's sound would depend on the file converted before it";
}

TEST(EncodeAdpcmSample, StateAfterTheFourthSample)
{
    AdpcmState state;
    std::vector<int> codes;
    for (int sample : {7, 8, 30, -30}) {
        codes.push_back(EncodeAdpcmSample(state, sample));
    }
    EXPECT_EQ(codes, (std::vector<int>{3, 2, 7, 15}));
    EXPECT_EQ(state.predictor, -10);
    EXPECT_EQ(state.stepIndex, 16);
}

struct SampleCase {
    const char* name;
    AdpcmState before;
    int sample;
    int code;
    AdpcmState after;
};

void PrintTo(const SampleCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdpcmSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(AdpcmSample, CodeAndNextState)
{
    const SampleCase& c = GetParam();
    AdpcmState state = c.before;
    EXPECT_EQ(EncodeAdpcmSample(state, c.sample), c.code);
    EXPECT_EQ(state.predictor, c.after.predictor);
    EXPECT_EQ(state.stepIndex, c.after.stepIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AdpcmSample,
    ::testing::Values(
        // 7 is not greater than the step 7: code 3, where the reference encoder gives 4.
        SampleCase{"StrictComparisonAtTheStep", {0, 0}, 7, 3, {4, 0}},
        SampleCase{"EqualToPredictor", {100, 10}, 100, 0, {100, 9}},
        SampleCase{"EqualToPredictorAtIndexZero", {0, 0}, 0, 0, {0, 0}},
        // 1 below the predictor at step 34: no step / 8 term, so the predictor stays.
        SampleCase{"SignOnlyKeepsThePredictor", {-10, 16}, -11, 8, {-10, 15}},
        // Increment 57341 cut to -8195; the predictor is held at the bottom.
        SampleCase{"CutTurnsALargeRiseIntoAFall", {-32768, 88}, 32767, 7, {-32768, 88}},
        SampleCase{"CutTurnsALargeFallIntoARise", {32767, 88}, -32768, 15, {32767, 88}},
        // The square wave's twelfth sample: increment -49150 becomes +16386, clamped at the top.
        SampleCase{"CutThenClamp", {18246, 88}, -32768, 14, {32767, 88}}),
    soundtest::CaseName());

TEST(ImaAdpcmTables, StepTableRunsFrom7To32767)
{
    EXPECT_EQ(g_imaStepTable[0], 7);
    EXPECT_EQ(g_imaStepTable[83], 20350);
    EXPECT_EQ(g_imaStepTable[88], 32767);
    for (int i = 1; i < 89; ++i) {
        EXPECT_GT(g_imaStepTable[i], g_imaStepTable[i - 1]) << "index " << i;
    }
}

}  // namespace
