#include "sound/AdpcmEncoder.h"
#include "sound/ImaAdpcmTables.h"

#include "WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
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

TEST(EncodeAdpcmSample, FourSamplesGiveTheirCodesAndLeaveTheStateForTheFifth)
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

TEST_P(AdpcmSample, GivesTheCodeAndTheNextStateOfTheReferenceSteps)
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

// The encoder's steps one by one, written as plainly as they read, from the two standard tables
// alone. However the encoder is made fast, it must give what this gives, bit for bit.
class ReferenceEncoder {
public:
    int Encode(int sample)
    {
        int diff = sample - predictor;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        int step = g_imaStepTable[stepIndex];
        int increment = 0;
        if (diff > step) {
            code += 4;
            diff -= step;
            increment = step;
        }
        step >>= 1;
        if (diff > step) {
            code += 2;
            diff -= step;
            increment += step;
        }
        step >>= 1;
        if (diff > step) {
            code += 1;
            increment += step;
        }
        if (code >= 8) {
            increment = -increment;
        }
        int delta = increment & 0xFFFF;  // the low 16 bits, as a signed value
        if (delta >= 0x8000) {
            delta -= 0x10000;
        }
        predictor = std::clamp(predictor + delta, -32768, 32767);
        stepIndex = std::clamp(stepIndex + g_imaIndexTable[code], 0, 88);
        return code;
    }

    std::vector<uint8_t> EncodeStream(const std::vector<int>& samples)
    {
        std::vector<uint8_t> bytes;
        for (size_t k = 0; k + 1 < samples.size(); k += 2) {
            const int high = Encode(samples[k]);
            bytes.push_back(static_cast<uint8_t>((high << 4) | Encode(samples[k + 1])));
        }
        return bytes;
    }

    int predictor = 0;
    int stepIndex = 0;
};

TEST(EncodeAdpcmSample, MatchesTheReferenceAtEveryStepIndexForEveryDifference)
{
    // The code and the predictor's change depend only on the step index and the difference;
    // the predictor is taken at both ends of its room, so that the clamps are crossed too.
    for (int stepIndex = 0; stepIndex <= 88; ++stepIndex) {
        int nMismatches = 0;
        for (int diff = -65535; diff <= 65535 && nMismatches < 3; ++diff) {
            const int lowest = diff >= 0 ? -32768 : -32768 - diff;
            const int highest = diff >= 0 ? 32767 - diff : 32767;
            for (const int predictor : {lowest, highest}) {
                ReferenceEncoder reference;
                reference.predictor = predictor;
                reference.stepIndex = stepIndex;
                AdpcmState state{predictor, stepIndex};
                const int code = EncodeAdpcmSample(state, predictor + diff);
                const int expected = reference.Encode(predictor + diff);
                if (code != expected || state.predictor != reference.predictor ||
                    state.stepIndex != reference.stepIndex) {
                    ++nMismatches;
                    ADD_FAILURE() << "the device would decode a different sound: step index "
                                  << stepIndex << ", predictor " << predictor << ", sample "
                                  << predictor + diff << " gives code " << code << " (expected "
                                  << expected << "), predictor " << state.predictor << " ("
                                  << reference.predictor << "), step index " << state.stepIndex
                                  << " (" << reference.stepIndex << ")";
                }
            }
        }
    }
}

std::vector<int> FullScaleNoise(size_t nSamples)
{
    std::mt19937 random(14);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::vector<int> samples(nSamples);
    for (int& s : samples) {
        s = any(random);
    }
    return samples;
}

// Two tones, noise, quiet passages and loud ones that clip: the step index wanders over its
// whole range, up to the top where the increment is cut.
std::vector<int> MusicLike(size_t nSamples)
{
    std::mt19937 random(905);
    std::normal_distribution<double> noise(0.0, 900.0);
    std::vector<int> samples(nSamples);
    for (size_t i = 0; i < nSamples; ++i) {
        const double loudness = 0.05 + 1.6 * std::fabs(std::sin(static_cast<double>(i) * 0.00002));
        const double v = loudness * (14000.0 * std::sin(static_cast<double>(i) * 0.031) +
                                     9000.0 * std::sin(static_cast<double>(i) * 0.47) +
                                     12000.0 * std::sin(static_cast<double>(i) * 2.6)) +
                         noise(random);
        samples[i] = static_cast<int>(std::clamp(v, -32768.0, 32767.0));
    }
    return samples;
}

std::vector<int> RandomWalk(size_t nSamples)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> stepBy(-3000, 3000);
    std::vector<int> samples(nSamples);
    int s = 0;
    for (int& sample : samples) {
        s = std::clamp(s + stepBy(random), -32768, 32767);
        sample = s;
    }
    return samples;
}

struct LongStreamCase {
    const char* name;
    std::vector<int> (*make)(size_t);
};

void PrintTo(const LongStreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdpcmLongStream : public ::testing::TestWithParam<LongStreamCase> {};

TEST_P(AdpcmLongStream, MatchesTheReferenceLoop)
{
    // An odd count, so that the dropped last sample is part of the comparison.
    const std::vector<int> samples = GetParam().make(1000001);
    const std::vector<uint8_t> expected = ReferenceEncoder().EncodeStream(samples);
    const std::vector<uint8_t> actual = Encode(Samples16(samples));
    ASSERT_EQ(actual.size(), expected.size()) << "the .adm file would have the wrong length";
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == actual.end())
        << "the device would play a different sound from byte " << (mismatch.first - actual.begin())
        << " on";
}

INSTANTIATE_TEST_SUITE_P(Streams, AdpcmLongStream,
                         ::testing::Values(LongStreamCase{"FullScaleNoise", FullScaleNoise},
                                           LongStreamCase{"MusicLike", MusicLike},
                                           LongStreamCase{"RandomWalk", RandomWalk}),
                         soundtest::CaseName());

// ---- a stream encoded in pieces ----

struct PiecesCase {
    const char* name;
    std::vector<uint32_t> pieces;  // byte lengths, in stream order
};

void PrintTo(const PiecesCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdpcmPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(AdpcmPieces, GiveTheBytesOfTheWholeStream)
{
    const std::vector<uint32_t>& pieces = GetParam().pieces;
    size_t nLength = 0;
    for (const uint32_t nPiece : pieces) {
        nLength += nPiece;
    }
    // Loud, wandering sound: the state that crosses each boundary is far from the start state.
    std::string data = Samples16(MusicLike(nLength / 2 + 1));
    data.resize(nLength);
    const std::vector<uint8_t> whole = Encode(data);

    std::vector<uint8_t> joined;
    AdpcmState state;
    size_t nOffset = 0;
    for (const uint32_t nPiece : pieces) {
        std::vector<uint8_t> out(nPiece / 4 + 1);
        const uint32_t n = EncodeAdpcmPiece(state, reinterpret_cast<const uint8_t*>(data.data()) + nOffset,
                                            nPiece, out.data());
        ASSERT_EQ(n, nPiece / 4) << "a piece of " << nPiece << " bytes at " << nOffset;
        joined.insert(joined.end(), out.begin(), out.begin() + n);
        nOffset += nPiece;
    }

    ASSERT_EQ(joined.size(), whole.size()) << "the .adm file would have the wrong length";
    const auto mismatch = std::mismatch(joined.begin(), joined.end(), whole.begin());
    EXPECT_TRUE(mismatch.first == joined.end())
        << "the device would play a different sound from byte " << (mismatch.first - joined.begin())
        << " on, where the sound was encoded in pieces";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AdpcmPieces,
    ::testing::Values(
        PiecesCase{"OnePiece", {400002}},
        PiecesCase{"PiecesOfOneSamplePair", std::vector<uint32_t>(5000, 4)},
        PiecesCase{"UnevenPiecesThenAnOddSample", {4, 40000, 8, 123456, 30002}},
        PiecesCase{"UnevenPiecesThenAnOddSampleAndAnOddByte", {123456, 4, 77779}},
        PiecesCase{"LastPieceOnlyAnOddSample", {200000, 200000, 2}},
        PiecesCase{"LastPieceOnlyAnOddByte", {200000, 1}},
        PiecesCase{"EmptyPiecesBetween", {0, 100000, 0, 100000, 0, 6}}),
    soundtest::CaseName());

// A sound that takes the step index from 0 up to 88 and back down to 0, made so that every entry
// of both tables decides some of its bytes. The reference encoder above reads the same tables as
// the encoder, so only bytes worked out elsewhere can tell a wrong entry.
//
// Each sample was chosen from the state the samples before it leave: its distance from the
// predictor is the increment of the code it is meant to get, plus 1, so that it lies just past
// the comparison that sets the code's lowest bit, and the samples lie above and below the
// predictor by turns. A larger step then changes that code at once, and a smaller one the
// predictor, which the next sample on the other side shows. On the way up the index rises by 2
// and falls by 1 by turns, so that every step index meets a code with the step's bit set, with
// single rises of 4, 6 and 8 on both sides between; on the way down it falls by 1 a sample. All
// 16 codes occur, and the predictor is never held at either end.
//
// The bytes come from an encoder written separately from the published IMA step and index
// tables and the device's rules, in a script outside this project. With it, any one entry of
// either table changed by up to 64 either way, or to a hundred other values, gave other bytes.
// The encoder here reads only the index table's first half, as the sign bit leaves the
// adjustment alone; the reference encoder above reads the second half too, so a wrong entry
// there shows in the comparisons with it.
const std::vector<int> kThroughEveryStepIndex = {
    8, 0, 10, 6, 17, 10, 22, 11, 24, 16,
    30, 25, 40, 38, 54, 40, 58, 52, 71, 59,
    80, 62, 85, 77, 107, 88, 112, 96, 123, 114,
    144, 142, 175, 146, 182, 170, 209, 185, 248, 192,
    210, 178, 220, 193, 240, 225, 277, 275, 332, 281,
    343, 323, 391, 349, 424, 356, 438, 412, 568, 471,
    602, 522, 559, 557, 647, 619, 718, 657, 766, 667,
    787, 750, 882, 802, 947, 816, 975, 878, 1053, 999,
    1191, 1189, 1400, 1209, 922, 1008, 853, 1063, 808, 886,
    605, 775, 466, 745, 406, 612, 239, 353, -57, -55,
    -506, -96, -839, -618, -1018, -473, -639, -338, -884, -389,
    -989, -625, -1285, -1084, -1810, -1808, -2606, -1883, -2761, -2494,
    -3459, -2874, -4731, -3025, -3543, -2602, -3883, -3105, -3459, -3457,
    -4625, -3566, -4850, -4460, -5873, -5018, -6572, -5162, -6871, -6353,
    -8233, -7095, -9163, -7288, -11266, -8829, -9938, -9936, -12683, -11850,
    -13364, -11301, -13802, -13044, -15795, -14130, -17156, -14409, -17738, -15723,
    -19385, -18276, -22304, -22302, -26732, -22712, -27585, -26110, -31470, -28226,
    -19385, -27218, -24843, -29160, -23275, -26843, -20357, -22320, -15186, -15188,
    -7341, -14462, -5830, -8442, 1053, -4692, 5752, -3725, 7764, 4288,
    16925, 9279, 23180, 10565, 25856, 16604, -214, 4875, -13627, -13625,
    6725, -11743, 10644, 3871, 28496, 13597, -13489, 11087, -18709, -10516,
    19278, -13491, 2894, -19453, -5908, -12065, -12063, -27327, -22700, -31111,
    -19643, -23119, -16800, -25416, -20193, -22568, -22566, -28451, -26666, -29910,
    -25488, -26829, -24392, -27715, -25700, -26617, -26615, -28885, -28196, -29447,
    -27741, -28259, -27318, -28599, -27821, -28175, -28173, -29049, -28782, -29265,
    -28606, -28807, -28443, -28938, -28637, -28775, -28773, -29111, -29007, -29194,
    -28940, -29018, -28877, -29068, -28951, -29005, -29003, -29134, -29093, -29166,
    -29067, -29098, -29043, -29117, -29071, -29093, -29091, -29142, -29125, -29154,
    -29115, -29128, -29106, -29135, -29116, -29125, -29123, -29143, -29136, -29148,
    -29133, -29139, -29129, -29141, -29133, -29138, -29136, -29145, -29141, -29147,
};

const std::vector<uint8_t> kThroughEveryStepIndexBytes = {
    0x4B, 0x49, 0x4A, 0x4B, 0x4A, 0x49, 0x48, 0x4B, 0x49, 0x4A, 0x4B, 0x49,
    0x5A, 0x3A, 0x49, 0x48, 0x4B, 0x49, 0x4A, 0x6B, 0x1A, 0x3A, 0x49, 0x48,
    0x4B, 0x49, 0x4A, 0x4B, 0x49, 0x7A, 0x3A, 0x18, 0x39, 0x4A, 0x4B, 0x49,
    0x4A, 0x4B, 0x4A, 0x49, 0x48, 0x4B, 0xD1, 0xA3, 0xC1, 0xC2, 0xC3, 0xC2,
    0xC1, 0xC0, 0xC3, 0xE1, 0xA3, 0x92, 0xC3, 0xC2, 0xC1, 0xC0, 0xC3, 0xC1,
    0xC2, 0xF3, 0x92, 0xB2, 0x90, 0xC3, 0xC1, 0xC2, 0xC3, 0xC1, 0xC2, 0xC3,
    0xF2, 0x90, 0xB1, 0xA3, 0xC1, 0xC2, 0xC3, 0xC2, 0xC1, 0xC0, 0xC3, 0xC1,
    0xC2, 0x6B, 0x1A, 0x3A, 0x49, 0x48, 0x4B, 0x49, 0x4A, 0x4B, 0x49, 0x4A,
    0x4B, 0x4A, 0xC1, 0xC0, 0x4B, 0x49, 0x4A, 0xC3, 0xC1, 0x4C, 0x2B, 0x29,
    0x0B, 0x1A, 0x39, 0x2B, 0x29, 0x0B, 0x1A, 0x39, 0x2B, 0x29, 0x0B, 0x1A,
    0x39, 0x2B, 0x29, 0x0B, 0x1A, 0x39, 0x2B, 0x29, 0x0B, 0x1A, 0x39, 0x2B,
    0x29, 0x0B, 0x1A, 0x39, 0x2B, 0x29, 0x0B, 0x1A, 0x39, 0x2B, 0x29, 0x0B,
    0x1A, 0x39, 0x2B, 0x29, 0x0B, 0x1A,
};

TEST(EncodeAdpcm, EveryEntryOfBothTablesShapesTheBytesOfARiseToTheTopStepAndBack)
{
    EXPECT_EQ(Encode(Samples16(kThroughEveryStepIndex)), kThroughEveryStepIndexBytes)
        << "the device would play a different sound: an entry of the step or the index table is off";
}

}  // namespace
