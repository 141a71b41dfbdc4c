// The text of one log line, and the escaping of text that comes from outside the process.
#pragma once

#include <chrono>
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

}  // namespace pelliquart::logging
