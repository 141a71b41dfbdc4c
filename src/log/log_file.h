// The log file: rotated once when it is opened, then appended to, one line per record.
// It is created readable and writable by its owner only, since log lines can carry user data.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace pelliquart::logging {

// Larger files are deleted when the log opens; the file is never checked again while the process runs.
inline constexpr std::uintmax_t max_log_file_bytes = 40'000;

class LogFile {
  public:
    // Deletes the file when it is larger than `max_bytes`, then opens it for appending, creating it if
    // missing. The folder must exist.
    static std::expected<std::shared_ptr<LogFile>, std::string> open(
        const std::filesystem::path& path, std::uintmax_t max_bytes = max_log_file_bytes);

    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Appends the line and a line break in one write, so that lines from several processes do not interleave.
    void append_line(std::string_view line);

  private:
    explicit LogFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

}  // namespace pelliquart::logging
