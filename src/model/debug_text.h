// Texts shown in diagnostic log lines: between quotation marks, with quotes, backslashes and control
// characters escaped, so that a line never breaks or hides what a user typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelliquart {

// "a\"b" for a"b; \n, \r, \t and \0 by name, other control characters as \u{1b}.
std::string debug_quoted(std::string_view text);

// None, or Some("...") around debug_quoted.
std::string debug_optional(const std::optional<std::string>& text);

}  // namespace pelliquart
