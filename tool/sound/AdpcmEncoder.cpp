#include "sound/AdpcmEncoder.h"

#include "sound/ImaAdpcmTables.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int32_t kSignBit = 8;
constexpr int32_t kMaxStepIndex = 88;

// A mask of all ones when the condition holds, else 0. The steps below select with masks
// instead of branching: on real sound every comparison goes either way at random, and one
// mispredicted branch costs more than the whole sample.
inline int32_t MaskIf(bool bCondition)
{
    return -static_cast<int32_t>(bCondition);
}

// The low 16 bits of v as a two's-complement value (g++ defines the narrowing as modulo 2^16,
// as C++20 does for every compiler).
inline int32_t Low16Signed(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

inline int32_t ReadSample(const uint8_t* p)
{
    return Low16Signed(p[0] | (p[1] << 8));
}

// The step of one sample. Kept apart from the exported EncodeAdpcmSample so that the loop
// below gets it inlined: an exported function of position-independent code may be replaced
// at load time, so the compiler keeps calls to it.
inline uint8_t StepSample(AdpcmState& state, int32_t nSample)
{
    const int32_t diff = nSample - state.predictor;
    const int32_t negative = MaskIf(diff < 0);  // a sample equal to the predictor counts as positive
    int32_t magnitude = (diff ^ negative) - negative;
    int32_t step = g_imaStepTable[state.stepIndex];

    const int32_t bit4 = MaskIf(magnitude > step);
    int32_t increment = step & bit4;
    magnitude -= step & bit4;
    step >>= 1;
    const int32_t bit2 = MaskIf(magnitude > step);
    increment += step & bit2;
    magnitude -= step & bit2;
    step >>= 1;
    const int32_t bit1 = MaskIf(magnitude > step);
    increment += step & bit1;

    const auto code = static_cast<uint32_t>((negative & kSignBit) | (bit4 & 4) | (bit2 & 2) | (bit1 & 1));
    increment = (increment ^ negative) - negative;

    // The device adds only the low 16 bits of the increment. That matters at step indexes 83..88
    // alone, where a large rise becomes a fall and a large fall a rise.
    state.predictor = std::clamp(state.predictor + Low16Signed(increment), -32768, 32767);
    state.stepIndex = std::clamp(state.stepIndex + g_imaIndexTable[code], 0, kMaxStepIndex);
    return static_cast<uint8_t>(code);
}

}  // namespace

uint8_t EncodeAdpcmSample(AdpcmState& state, int32_t nSample)
{
    return StepSample(state, nSample);
}

uint32_t EncodeAdpcm(const uint8_t* pData, uint32_t dwLength, uint8_t* pOut)
{
    const uint32_t nBytes = dwLength / 4;
    AdpcmState state;
    for (uint32_t i = 0; i < nBytes; ++i) {
        const uint8_t* pPair = pData + static_cast<size_t>(i) * 4;
        const uint8_t high = StepSample(state, ReadSample(pPair));
        const uint8_t low = StepSample(state, ReadSample(pPair + 2));
        pOut[i] = static_cast<uint8_t>((high << 4) | low);
    }
    // An odd last sample would only move the state, which ends with the call: nothing to write.
    return nBytes;
}
