// ParseHex: the value of an address field's text.
#pragma once

#include <cstdint>
#include <string>

// Reads the eight digit positions 2..9 of the text ("0x" and eight digits) as one unsigned
// number, position 9 giving the lowest four bits. 0-9, a-f and A-F count as hexadecimal digits,
// any other character (the prompt '_' included) by the low four bits of its code, a position
// past the end of the text as 0. Positions 0, 1 and anything after 9 are not looked at. Every
// text has a value.
uint32_t ParseHex(const std::string& strText);
