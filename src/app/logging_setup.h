// The application's logging: level info; each line goes to the console stream, to every window as the event
// "log://log", and to Pelliquart.log in the log folder (deleted at start when larger than 40,000 bytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "log/log_file.h"
#include "log/logger.h"
#include "shell/shell.h"

namespace pelliquart {

inline constexpr std::string_view log_event_name = "log://log";

struct LoggingOptions {
    std::FILE* console = stdout;          // the harness keeps standard output for its own lines
    shell::WindowShell* shell = nullptr;  // none: no window output
    std::filesystem::path log_dir;        // created or set to mode 0700
    logging::LogClock clock = [] { return std::chrono::system_clock::now(); };
    // The log file is deleted first when larger; a launch that only hands over to the running copy leaves
    // that copy's log whole.
    std::uintmax_t log_file_limit = logging::max_log_file_bytes;
};

// The log file's path inside the log folder.
std::filesystem::path log_file_path(const std::filesystem::path& log_dir);

// Builds the logger with its three outputs; the caller installs it. Fails when the log file cannot be opened.
std::expected<std::shared_ptr<logging::Logger>, std::string> configure_logging(LoggingOptions options);

}  // namespace pelliquart
