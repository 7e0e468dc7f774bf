// The two tables of the IMA ADPCM standard that the ".adm" encoder steps through.
#pragma once

#include <cstdint>

// Step size for each step index 0..88.
extern const int32_t g_imaStepTable[89];

// Step-index adjustment for each 4-bit code. The sign bit (8) does not change the adjustment.
extern const int32_t g_imaIndexTable[16];
