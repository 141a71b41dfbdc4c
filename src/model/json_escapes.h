// The pieces of reading a JSON string's escapes that every reader of JSON text shares, so that they all hold
// one string to the same characters.
#pragma once

#include <cstdint>
#include <string>

namespace pelliquart {

// The value of one hexadecimal digit, or -1.
int hex_digit_value(char c);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace pelliquart
