// Whole-file reads and replacements for the store's JSON files. A replacement writes a sibling temporary
// file, forces it to disk and renames it over the target, one writer per target at a time, so a reader or a
// crash only ever sees a complete old or new file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelliquart {

// The file's bytes, which must be valid UTF-8. The error is the system's reason (or the encoding fault).
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

enum class ReplaceStage { Write, Rename };

struct ReplaceError {
    ReplaceStage stage;
    std::string message;
};

// Writes `contents` to `temporary` (created or truncated, with mode 0600), syncs it, and
// renames it onto `target`. Two replacements of one target never overlap. On failure `temporary` may stay
// behind and `target` is unchanged.
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               const std::filesystem::path& temporary,
                                               std::string_view contents);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace pelliquart
