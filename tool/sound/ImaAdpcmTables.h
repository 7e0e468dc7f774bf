// The two tables of the IMA ADPCM standard that the ".adm" encoder steps through, and what the
// encoder works out from them once, at compile time, so that a sample costs three comparisons
// and two look-ups.
#pragma once

#include <array>
#include <cstdint>

// Step size for each step index 0..88.
extern const int32_t g_imaStepTable[89];

// Step-index adjustment for each 4-bit code. The sign bit (8) does not change the adjustment.
extern const int32_t g_imaIndexTable[16];

// What the encoder needs at one step index, for each 3-bit magnitude code c (the code without
// its sign bit).
//
// The magnitude bits 4, 2 and 1 stand for the step, half the step and a quarter of the step
// (each half rounded down). The encoder takes them from the top down and sets a bit when what
// is left of the difference is strictly greater than the bit's part. That is the same as
// comparing the whole difference with increment[] of the code that has this bit and the higher
// bits found so far, which needs no subtraction on the way.
struct alignas(64) ImaStepRow {
    // The sum of the parts that c's bits stand for: the predictor's increment for c, as wide as
    // it comes.
    int32_t increment[8];

    // The predictor's change for c, the increment cut to its low 16 bits as the device adds it:
    // for a sample at or above the predictor, and for one below it.
    int32_t riseDelta[8];
    int32_t fallDelta[8];

    // Where the row of the next sample's step index lies after c, in bytes from the first row
    // of g_imaStepRows (the step index moved by g_imaIndexTable and held to 0..88).
    uint32_t nextRowOffset[8];
};

// One row for each step index 0..88.
extern const std::array<ImaStepRow, 89> g_imaStepRows;
