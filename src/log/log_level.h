// The five log levels and their names as log lines show them.
#pragma once

#include <string_view>

namespace pelliquart::logging {

// Ordered from most to least severe, so that "at most as verbose as X" is a plain comparison.
enum class LogLevel { Error, Warn, Info, Debug, Trace };

// Records more verbose than this are dropped before they reach any output.
inline constexpr LogLevel max_log_level = LogLevel::Info;

inline constexpr bool level_enabled(LogLevel level) {
    return level <= max_log_level;
}

inline constexpr std::string_view level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Trace:
            return "TRACE";
    }
    return "INFO";
}

}  // namespace pelliquart::logging
