/*
 * Defines the two IMA ADPCM tables and builds g_imaStepRows from them at compile time. For each
 * step index and each 3-bit magnitude code, it stores the increment, that increment cut to 16 bits
 * for a rise and for a fall, and the byte offset of the next sample's row.
 */
#include "sound/ImaAdpcmTables.h"

#include "common/LittleEndian.h"

#include <algorithm>

constexpr int32_t g_imaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,
    19,    21,    23,    25,    28,    31,    34,    37,    41,    45,
    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,
    337,   371,   408,   449,   494,   544,   598,   658,   724,   796,
    876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,
    5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

constexpr int32_t g_imaIndexTable[16] = {
    -1, -1, -1, -1, 2, 4, 6, 8,
    -1, -1, -1, -1, 2, 4, 6, 8,
};

namespace {

constexpr int kStepIndexCount = 89;

constexpr std::array<ImaStepRow, kStepIndexCount> BuildStepRows()
{
    std::array<ImaStepRow, kStepIndexCount> rows{};
    for (int nIndex = 0; nIndex < kStepIndexCount; ++nIndex) {
        const int32_t step = g_imaStepTable[nIndex];
        const int32_t half = step >> 1;
        const int32_t quarter = half >> 1;
        ImaStepRow& row = rows[nIndex];
        for (int c = 0; c < 8; ++c) {
            // At index 0 (step 7, half 3, quarter 1), code 7 gives 7 + 3 + 1 = 11, code 5 gives 8,
            // and code 0 gives 0.
            const int32_t increment = ((c & 4) != 0 ? step : 0) + ((c & 2) != 0 ? half : 0) +
                                      ((c & 1) != 0 ? quarter : 0);
            row.increment[c] = increment;
            row.riseDelta[c] = Low16Signed(increment);
            row.fallDelta[c] = Low16Signed(-increment);
            // The clamp holds the index to 0..88 at both ends. At index 0, code 0 adds -1 and
            // stays at 0. At index 85, code 7 adds 8 and stops at 88.
            const int nNext = std::clamp(nIndex + g_imaIndexTable[c], 0, kStepIndexCount - 1);
            row.nextRowOffset[c] = static_cast<uint32_t>(nNext * sizeof(ImaStepRow));
        }
    }
    return rows;
}

}  // namespace

constexpr std::array<ImaStepRow, kStepIndexCount> g_imaStepRows = BuildStepRows();
