// The 4-bit ADPCM encoder of the device's ".adm" sound files.
//
// An ".adm" file is the bare code stream: no header, no blocks, no stored start state. The
// device decodes it starting from predictor 0 and step index 0, two codes to a byte with the
// earlier sample in the high nibble, so every bit of the stream is fixed by the steps below.
// They use the IMA ADPCM tables but differ from the IMA reference encoder in three places that
// the device's decoder expects: a magnitude bit is set only when the rest of the difference is
// strictly greater than its part of the step; the increment starts at 0, not at step / 8; and
// the signed increment is cut to its low 16 bits before it is added to the predictor.
#pragma once

#include <cstdint>

// The encoder's whole state. Each file starts from the default values.
struct AdpcmState {
    int32_t predictor = 0;  // -32768..32767
    int32_t stepIndex = 0;  // 0..88
};

// Encodes one signed 16-bit sample against the state, advances the state, and returns the
// sample's 4-bit code (bit 3 the sign, bits 2..0 the magnitude).
uint8_t EncodeAdpcmSample(AdpcmState& state, int32_t nSample);

// Encodes the sample data of a 16-bit mono WAV file as read from it: dwLength bytes of signed
// 16-bit little-endian samples, an odd last byte ignored. Writes one byte per two samples into
// pOut, which must hold dwLength / 4 bytes, and returns that count; an odd last sample has no
// byte of its own. Allocates nothing and touches no file.
uint32_t EncodeAdpcm(const uint8_t* pData, uint32_t dwLength, uint8_t* pOut);

// Encodes one piece of a file's sample data, going on from state and leaving in it where the
// piece ended: pieces given one after another with the same state, starting from the default
// one, give the bytes that EncodeAdpcm gives for all of them at once. Every piece but the last
// must hold a whole number of sample pairs (a multiple of 4 bytes), as a byte carries two
// samples; of the last piece, an odd last sample and an odd last byte are dropped as EncodeAdpcm
// drops them. Writes dwLength / 4 bytes into pOut and returns that count.
uint32_t EncodeAdpcmPiece(AdpcmState& state, const uint8_t* pData, uint32_t dwLength, uint8_t* pOut);
