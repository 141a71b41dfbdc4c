// Time stamps as RFC 3339 text: written in UTC with the fewest fraction digits that keep the nanoseconds
// (none, 3, 6 or 9) and the offset +00:00, so that texts sort in time order; read with any offset.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace pelliquart {

using UtcNanoseconds = std::chrono::sys_time<std::chrono::nanoseconds>;

std::string format_utc_timestamp(UtcNanoseconds time);

// Date, "T", "t" or a blank, time with an optional fraction, then "Z", "z" or +hh:mm / -hh:mm.
std::expected<UtcNanoseconds, std::string> parse_rfc3339(std::string_view text);

}  // namespace pelliquart
