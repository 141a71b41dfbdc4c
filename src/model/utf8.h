// Checking that bytes from outside (a page's message, a stored text, a file) are UTF-8 before they are read
// as text.
#pragma once

#include <string_view>

namespace pelliquart {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool is_utf8(std::string_view text);

}  // namespace pelliquart
