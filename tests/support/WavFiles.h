// Helpers of the tests that convert sound: WAV files built byte by byte, files written and read
// whole, and the naming of parameterised cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace soundtest {

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

inline std::string Le16(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string Le32(uint32_t v)
{
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// Signed 16-bit samples as a WAV file holds them.
inline std::string Samples16(const std::vector<int>& samples)
{
    std::string bytes;
    for (int s : samples) {
        bytes += Le16(static_cast<uint32_t>(s) & 0xFFFF);
    }
    return bytes;
}

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values) {
        bytes += static_cast<char>(v);
    }
    return bytes;
}

struct PcmFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
};

// The body of a "fmt " chunk; extra bytes make it longer than the canonical 16.
inline std::string FmtBody(const PcmFormat& format, const std::string& extra = "")
{
    const uint32_t sampleRate = 8000;
    const uint32_t blockAlign = format.channels * format.bitsPerSample / 8u;
    return Le16(format.formatTag) + Le16(format.channels) + Le32(sampleRate) +
           Le32(sampleRate * blockAlign) + Le16(blockAlign) + Le16(format.bitsPerSample) + extra;
}

// A chunk: its id, its body's size, the body and the pad byte of an odd body.
inline std::string Chunk(const char* id, const std::string& body)
{
    std::string chunk = std::string(id, 4) + Le32(static_cast<uint32_t>(body.size())) + body;
    if (body.size() % 2 != 0) {
        chunk += '\0';
    }
    return chunk;
}

// "RIFF", the size of what follows, "WAVE" and the chunks.
inline std::string RiffWave(const std::string& chunks)
{
    return "RIFF" + Le32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

// The canonical layout: a 16-byte "fmt " chunk, then the "data" chunk; 44 bytes of header.
inline std::string CanonicalWav(const std::string& data, const PcmFormat& format = {})
{
    return RiffWave(Chunk("fmt ", FmtBody(format)) + Chunk("data", data));
}

// Names each case of a parameterised test after its "name" member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const
    {
        return param.param.name;
    }
};

}  // namespace soundtest
