// Writing log records: logging::info(target, "format {}", value) and its siblings, formatted with fmt.
// Records below the configured level are dropped before their text is formatted.
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "log/logger.h"

namespace pelliquart::logging {

// The level is checked before formatting, so a disabled record costs no formatting work.
// Logger::write checks the level again, but by then the text has already been built.
template <class... Args>
void write(LogLevel level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (!level_enabled(level)) return;
    // Holding the shared_ptr copy keeps the logger alive for this write, even if another thread
    // installs a different one meanwhile.
    auto logger = installed_logger();
    // Before any logger is installed, the record is dropped silently.
    if (!logger) return;
    logger->write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

// Each of these siblings only fixes the level and forwards to write.
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(LogLevel::Error, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(LogLevel::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(LogLevel::Info, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(LogLevel::Debug, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    write(LogLevel::Trace, target, format, std::forward<Args>(args)...);
}

}  // namespace pelliquart::logging
