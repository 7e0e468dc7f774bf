// Sound for the benchmarks: samples shaped like real sound, and the canonical WAV header before
// them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

// Two tones and noise, so that the encoder's comparisons go either way as they do on real sound.
// The same seed every time: each run of a benchmark encodes the same bytes.
inline std::vector<uint8_t> MakeSoundSamples(uint32_t nSamples)
{
    std::vector<uint8_t> data(static_cast<size_t>(nSamples) * 2);
    std::mt19937 random(905);
    std::normal_distribution<double> noise(0.0, 1500.0);
    for (uint32_t i = 0; i < nSamples; ++i) {
        const double v = 11000.0 * std::sin(i * 0.0143) + 7000.0 * std::sin(i * 0.291) + noise(random);
        const auto s = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
        data[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(s & 0xFF);
        data[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    return data;
}

// The 44 bytes before nDataBytes of 16-bit mono PCM at 44.1 kHz.
inline std::string WavHeader(uint32_t nDataBytes)
{
    std::string header;
    const auto put = [&header](uint32_t v, int nBytes) {
        for (int i = 0; i < nBytes; ++i) {
            header += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    header += "RIFF";
    put(36 + nDataBytes, 4);
    header += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    header += "data";
    put(nDataBytes, 4);
    return header;
}

}  // namespace bench
