/*
 * Opens the log file with POSIX calls and appends lines through a descriptor that the LogFile owns
 * and closes in its destructor. Rotation happens only in open: a file over the limit is deleted
 * first. O_APPEND makes each write land at the file's current end, and O_CLOEXEC keeps the
 * descriptor out of child processes.
 */
#include "log/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace pelliquart::logging {

std::expected<std::shared_ptr<LogFile>, std::string> LogFile::open(const std::filesystem::path& path,
                                                                   std::uintmax_t max_bytes) {
    std::error_code error;
    // A missing file reports an error here, so rotation is skipped and open below creates the
    // file.
    const auto size = std::filesystem::file_size(path, error);
    // For example, with a 40,000-byte limit, a 40,001-byte file is deleted and a new empty one is
    // created.
    if (!error && size > max_bytes) {
        std::filesystem::remove(path, error);
        if (error)
            return std::unexpected(fmt::format("Failed to delete {}: {}", path.string(), error.message()));
    }
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return std::unexpected(fmt::format("Failed to open {}: {}", path.string(), std::strerror(errno)));
    }
    // A file that an older version left readable by others becomes private too.
    if (::fchmod(descriptor, 0600) != 0) {
        // errno is saved before close, since close can overwrite it.
        const int error_number = errno;
        ::close(descriptor);
        return std::unexpected(
            fmt::format("Failed to protect {}: {}", path.string(), std::strerror(error_number)));
    }
    // Uses new because the constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<LogFile>(new LogFile(descriptor));
}

LogFile::~LogFile() {
    ::close(descriptor_);
}

void LogFile::append_line(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
        const auto result = ::write(descriptor_, text.data() + written, text.size() - written);
        // An interrupted write is retried. A partial write loops on the bytes not yet written.
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return;  // a full disk loses log lines, never the program
        written += static_cast<std::size_t>(result);
    }
}

}  // namespace pelliquart::logging
