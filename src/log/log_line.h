// The text of one log line, and the escaping of text that comes from outside the process.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "log/log_level.h"

namespace pelliquart::logging {

// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message", date and time in UTC, without a line break.
std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view target,
                            LogLevel level, std::string_view message);

// Replaces control characters (line breaks included) and the Unicode line and paragraph separators by visible
// escapes, so that text chosen by a page cannot start a log line of its own. Other text passes unchanged.
std::string escape_log_text(std::string_view text);

// At most this many bytes of one outside text go into a log line or an error text; the rest is only counted,
// so that a page cannot fill the log, the pages' log events or an answer with one huge argument.
inline constexpr std::size_t max_quoted_text_bytes = 1024;

// The text itself when it fits, else its first max_quoted_text_bytes (never cutting a UTF-8 sequence)
// followed by "... (N bytes)" with the whole text's size.
std::string bounded_text(std::string_view text);

// escape_log_text of bounded_text: the form in which a text from outside the process enters a log line.
std::string bounded_log_text(std::string_view text);

}  // namespace pelliquart::logging
