// Whole-file reads and replacements for the store's JSON files. A replacement writes a sibling temporary
// file, forces it to disk and renames it over the target, one writer per target at a time, so a reader or a
// crash only ever sees a complete old or new file.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelliquart {

// The store's JSON files hold at most this much JSON outside their layout whitespace: the save limit of the
// recovery files, measured on the compact text, which is what a pretty file holds without its indentation.
inline constexpr std::size_t kMaxStoredJsonBytes = 10 * 1024 * 1024;

// A file's layout (indentation, line breaks) may take this many times the room of its JSON, and no more: a
// file of blanks is not read whole into memory. A save checks its file against the same bound, so that what
// it writes can always be read back.
inline constexpr std::size_t kFileBytesPerJsonByte = 4;

// The bytes of a JSON file that the store wrote, which must be valid UTF-8. Whatever lies at the path is not
// trusted: a symbolic link is not followed, a FIFO is not waited on, anything but a regular file is refused,
// and the read stops with an error once the text holds more than `max_json_bytes` bytes outside the
// whitespace between its tokens, or more than kFileBytesPerJsonByte times that in all. The error is the
// system's reason (or the fault found).
std::expected<std::string, std::string> read_json_file(const std::filesystem::path& path,
                                                       std::size_t max_json_bytes = kMaxStoredJsonBytes);

enum class ReplaceStage { Write, Rename };

struct ReplaceError {
    ReplaceStage stage;
    std::string message;
    int error_number = 0;  // the errno behind `message`
};

// Writes `contents` to `temporary`, syncs it, renames it onto `target` and syncs the folder, so that the new
// name outlives a crash too. The temporary file is created afresh with mode 0600 after a stale one is
// removed, and never through a symbolic link or into a file that appeared in between, so whatever lies in the
// folder is never written through. Two replacements of one target never overlap. On failure `target` is
// unchanged and the temporary file is removed: on a full disk it would keep the room that the next write
// needs.
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               const std::filesystem::path& temporary,
                                               std::string_view contents);

// Writes all of `data` to an open file, going on after interrupted and partial writes; the error is the
// errno.
std::expected<void, int> write_all(int descriptor, std::string_view data);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace pelliquart
