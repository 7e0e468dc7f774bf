/*
 * Reads an address field's text as a 32-bit number. Each of the positions 2 to 9 gives four bits,
 * earlier positions higher, and the digits are OR-ed into place.
 */
#include "common/ParseHex.h"

namespace {

constexpr size_t kFirstDigit = 2;
constexpr size_t kLastDigit = 9;

uint32_t DigitValue(unsigned char c)
{
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint32_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint32_t>(c - 'A' + 10);
    }
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0');
    }
    return c & 0x0Fu;
}

}  // namespace

uint32_t ParseHex(const std::string& strText)
{
    uint32_t dwValue = 0;
    for (size_t i = kFirstDigit; i <= kLastDigit; ++i) {
        const uint32_t d = i < strText.size() ? DigitValue(static_cast<unsigned char>(strText[i])) : 0;
        // Position 2 shifts by 28 and position 9 by 0, so "0x0000001F" gives 0x1F.
        dwValue |= d << (4 * (kLastDigit - i));
    }
    return dwValue;
}
