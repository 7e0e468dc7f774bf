// The byte order of everything the tool reads and writes field by field (the device's packets,
// the image's headers, WAV files): little-endian whatever the host's order, so each field is
// taken apart and put together byte by byte. And the cut to 16 bits that sample arithmetic
// wraps at.
#pragma once

#include <cstdint>

constexpr uint16_t GetLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint32_t GetLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr void PutLe32(uint8_t* p, uint32_t dwValue)
{
    p[0] = static_cast<uint8_t>(dwValue);
    p[1] = static_cast<uint8_t>(dwValue >> 8);
    p[2] = static_cast<uint8_t>(dwValue >> 16);
    p[3] = static_cast<uint8_t>(dwValue >> 24);
}

// The low 16 bits of v as a two's-complement value (g++ defines the narrowing as modulo 2^16,
// as C++20 does for every compiler).
constexpr int32_t Low16Signed(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}
