// Texts shown in diagnostic log lines: between quotation marks, with quotes, backslashes and control
// characters escaped, so that a line never breaks or hides what a user typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelliquart {

// "a\"b" for a"b; \n, \r, \t and \0 by name, other control characters (C1 included) and the line and
// paragraph separators as \u{1b}, \u{85}, \u{2028}. Only the first KiB is quoted; a longer text is followed
// by
// "... (N bytes)" with its whole size.
std::string debug_quoted(std::string_view text);

// None, or Some("...") around debug_quoted.
std::string debug_optional(const std::optional<std::string>& text);

}  // namespace pelliquart
