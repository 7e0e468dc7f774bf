#include "sound/AdpcmEncoder.h"

#include "common/LittleEndian.h"
#include "sound/ImaAdpcmTables.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr uint32_t kSignBit = 8;

inline int32_t ReadSample(const uint8_t* p)
{
    return Low16Signed(GetLe16(p));
}

// The loop keeps the step index as the byte offset of its row: the next row is then one
// addition away, where an index would cost a multiplication on every sample's path.
inline const ImaStepRow& RowAt(uint32_t nRowOffset)
{
    const auto* pFirst = reinterpret_cast<const unsigned char*>(g_imaStepRows.data());
    return *std::launder(reinterpret_cast<const ImaStepRow*>(pFirst + nRowOffset));
}

inline uint32_t RowOffsetOf(int32_t nStepIndex)
{
    return static_cast<uint32_t>(nStepIndex) * static_cast<uint32_t>(sizeof(ImaStepRow));
}

inline int32_t StepIndexOf(uint32_t nRowOffset)
{
    return static_cast<int32_t>(nRowOffset / sizeof(ImaStepRow));
}

// The step of one sample. Each sample waits for the one before it, so what counts is the length
// of the path from one predictor to the next. The increments are loaded before the comparisons,
// so that the compiler chooses between them with conditional moves: on real sound every
// comparison goes either way at random, and one mispredicted branch costs more than a sample.
//
// Kept apart from the exported EncodeAdpcmSample so that the loop below gets it inlined: an
// exported function of position-independent code may be replaced at load time, so the compiler
// keeps calls to it.
inline uint8_t StepSample(int32_t& predictor, uint32_t& nRowOffset, int32_t nSample)
{
    const ImaStepRow& row = RowAt(nRowOffset);
    const int32_t inc1 = row.increment[1];
    const int32_t inc2 = row.increment[2];
    const int32_t inc3 = row.increment[3];
    const int32_t inc4 = row.increment[4];
    const int32_t inc5 = row.increment[5];
    const int32_t inc6 = row.increment[6];
    const int32_t inc7 = row.increment[7];

    // The magnitude comes from std::abs, apart from the sign test: g++ turns two choices on one
    // condition into a branch.
    const int32_t diff = nSample - predictor;
    const int32_t magnitude = std::abs(diff);
    const bool bBelow = diff < 0;  // a sample equal to the predictor counts as above it
    const int32_t* pDelta = bBelow ? row.fallDelta : row.riseDelta;

    const bool bit4 = magnitude > inc4;
    const int32_t inc2or6 = bit4 ? inc6 : inc2;
    const int32_t inc1or5 = bit4 ? inc5 : inc1;
    const int32_t inc3or7 = bit4 ? inc7 : inc3;
    const bool bit2 = magnitude > inc2or6;
    const int32_t incWithBit1 = bit2 ? inc3or7 : inc1or5;
    const bool bit1 = magnitude > incWithBit1;
    const uint32_t c = (static_cast<uint32_t>(bit4) << 2) + (static_cast<uint32_t>(bit2) << 1) +
                       static_cast<uint32_t>(bit1);

    predictor = std::clamp(predictor + pDelta[c], -32768, 32767);
    nRowOffset = row.nextRowOffset[c];
    return static_cast<uint8_t>(bBelow ? (c | kSignBit) : c);
}

}  // namespace

uint8_t EncodeAdpcmSample(AdpcmState& state, int32_t nSample)
{
    uint32_t nRowOffset = RowOffsetOf(state.stepIndex);
    const uint8_t code = StepSample(state.predictor, nRowOffset, nSample);
    state.stepIndex = StepIndexOf(nRowOffset);
    return code;
}

uint32_t EncodeAdpcmPiece(AdpcmState& state, const uint8_t* pData, uint32_t dwLength, uint8_t* pOut)
{
    const uint32_t nBytes = dwLength / 4;
    int32_t predictor = state.predictor;
    uint32_t nRowOffset = RowOffsetOf(state.stepIndex);
    for (uint32_t i = 0; i < nBytes; ++i) {
        const uint8_t* pPair = pData + static_cast<size_t>(i) * 4;
        const uint8_t high = StepSample(predictor, nRowOffset, ReadSample(pPair));
        const uint8_t low = StepSample(predictor, nRowOffset, ReadSample(pPair + 2));
        pOut[i] = static_cast<uint8_t>((high << 4) | low);
    }
    // An odd last sample has no byte of its own, and as it ends the data no later sample reads
    // the state it would leave: it is not encoded.
    state.predictor = predictor;
    state.stepIndex = StepIndexOf(nRowOffset);
    return nBytes;
}

uint32_t EncodeAdpcm(const uint8_t* pData, uint32_t dwLength, uint8_t* pOut)
{
    AdpcmState state;
    return EncodeAdpcmPiece(state, pData, dwLength, pOut);
}
