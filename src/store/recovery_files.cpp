/*
 * Saves and reads back caller-named JSON recovery files and keeps every name inside one recovery
 * folder under the application data directory. Every entry point that takes a name runs
 * validate_recovery_filename first. That check decodes UTF-8 by hand, trims Unicode whitespace,
 * and refuses separators, colons, control characters and the reserved names. Saving checks the
 * size twice, on compact and then on pretty text, and writes through a .tmp sibling with
 * replace_file; loading reads with a byte cap and parses into Json. cleanup_old_recovery_files
 * walks the folder and unlinks files aged past the cutoff, skipping unsaved-recording drafts.
 */
#include "store/recovery_files.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "log/log_line.h"
#include "model/json_read.h"
#include "model/json_writer.h"
#include "model/text_limits.h"
#include "store/file_io.h"

namespace pelliquart {
namespace {

// Counted in code points after trimming, not in bytes: 100 three-byte characters (300 bytes) still
// pass.
constexpr std::size_t kMaxNameCodePoints = 100;

// Decodes one code point at `position`; a byte that starts no valid sequence stands for itself.
char32_t decode_at(std::string_view text, std::size_t& position) {
    // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. Stray continuation bytes and 0xf8..0xff fall back to one.
    const auto lead = static_cast<unsigned char>(text[position]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xe0) == 0xc0 ? 2
                         : (lead & 0xf0) == 0xe0 ? 3
                         : (lead & 0xf8) == 0xf0 ? 4
                                                 : 1;
    // A sequence that would run past the end is not decoded; its lead byte is returned alone, and
    // the bytes after it are decoded on later calls.
    if (position + length > text.size()) length = 1;
    if (length == 1) {
        ++position;
        return lead;
    }
    // Keeps the payload bits of the lead byte: the mask is 0xff >> 3 = 0x1f for length 2, 0x0f for
    // 3 and 0x07 for 4.
    char32_t code_point = lead & (0xff >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[position + k]);
        // A byte that is not 10xxxxxx breaks the sequence. Only the lead byte is consumed, so the
        // breaking byte is examined again as a new lead on the next call.
        if ((next & 0xc0) != 0x80) {
            ++position;
            return lead;
        }
        // Each continuation byte adds six bits, e.g. 0xc3 0xa9 gives (0x03 << 6) | 0x29 = 0xe9.
        code_point = (code_point << 6) | (next & 0x3f);
    }
    position += length;
    return code_point;
}

// Unicode's White_Space property.
bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// One pass over the whole text. The result runs from the start of the first non-whitespace code
// point to the end of the last one, so "  a b " gives "a b"; all-whitespace or empty text gives an
// empty view.
std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = 0;
    bool seen = false;
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t start = position;
        const char32_t c = decode_at(text, position);
        if (is_unicode_whitespace(c)) continue;
        if (!seen) first = start;
        seen = true;
        last = position;
    }
    if (!seen) return {};
    return text.substr(first, last - first);
}

// Appends a dot and the extension to the name exactly as given; callers validate the name before
// this.
std::string with_extension(std::string_view name, std::string_view extension) {
    std::string file(name);
    file += '.';
    file += extension;
    return file;
}

}  // namespace

// Rules are checked in a fixed order and the first broken one is reported: emptiness after
// trimming, length, reserved names, each code point, and only last the surrounding whitespace. So
// " a/b " reports the separator, not the whitespace.
std::optional<std::string> validate_recovery_filename(std::string_view name) {
    const std::string_view trimmed = trim_unicode_whitespace(name);
    if (trimmed.empty()) return std::string("Filename cannot be empty");
    if (count_code_points(trimmed) > kMaxNameCodePoints)
        return std::string("Filename too long (max 100 characters)");
    if (trimmed == "." || trimmed == "..")
        return std::string("Filename cannot be a reserved name ('.' or '..')");
    for (std::size_t position = 0; position < trimmed.size();) {
        const char32_t c = decode_at(trimmed, position);
        // A NUL decodes to 0 and gets its own message before the control ranges. A lone byte 0x80
        // to 0x9f decodes to its own value and is refused as a control character too.
        if (c == 0) return std::string("Filename cannot contain null bytes");
        if ((c >= 0x01 && c <= 0x1f) || (c >= 0x7f && c <= 0x9f))
            return std::string("Filename cannot contain control characters");
        if (c == '/' || c == '\\')
            return std::string("Filename cannot contain path separators ('/' or '\\')");
        if (c == ':') return std::string("Filename cannot contain colon (':')");
    }
    // Compared in bytes: any trimmed whitespace, including multi-byte spaces such as U+3000, makes
    // the sizes differ.
    if (trimmed.size() != name.size())
        return std::string("Filename cannot have leading or trailing whitespace");
    // With no separator and ".json" always appended, the file name is a single component other than "." or
    // "..", so the file always lies directly inside the recovery folder.
    return std::nullopt;
}

// The name is joined to the folder as given, with no extension added, unlike save and load, which
// append .json.
std::expected<std::filesystem::path, std::string> recovery_item_to_show(const EnvironmentLookup& environment,
                                                                        std::string_view file) {
    if (auto refused = validate_recovery_filename(file)) return std::unexpected(std::move(*refused));
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    const auto item = *directory / std::filesystem::path(std::string(file));
    std::error_code error;
    // The entry itself, not what a link in its place points to: the file manager shows the entry.
    if (std::filesystem::symlink_status(item, error).type() != std::filesystem::file_type::not_found &&
        !error)
        return item;
    // Falls back to the folder both when the entry is missing and when its status could not be
    // read, since error is checked as well.
    return *directory;
}

// Each call goes through create_private_directories, so every operation here recreates the folder
// if it was removed in between.
std::expected<std::filesystem::path, std::string> get_recovery_dir(const EnvironmentLookup& environment) {
    auto directory = app_data_directory(environment);
    if (!directory) return std::unexpected("Failed to get app data directory: " + directory.error());
    const auto recovery = *directory / "recovery";
    if (auto created = create_private_directories(recovery); !created) {
        return std::unexpected("Failed to create recovery directory: " + created.error());
    }
    return recovery;
}

std::expected<void, std::string> save_emergency_data(const EnvironmentLookup& environment,
                                                     std::string_view filename, const Json& data,
                                                     const StoreLog& log) {
    // The name passes through bounded_text and is logged before validation, so refused names are
    // logged as well.
    store_log(log, StoreLogLevel::Info,
              fmt::format("Saving emergency data to file: {}", logging::bounded_text(filename)));
    if (auto refused = validate_recovery_filename(filename)) return std::unexpected(std::move(*refused));
    // The writer cannot fail; the size counts the compact text, not the pretty file.
    // Deeply nested, a value's layout can also outgrow what a load reads of its file.
    if (write_json(data).size() > kMaxRecoveryDataBytes)
        return std::unexpected(std::string("Data too large (max 10MB)"));
    const std::string text = write_json(data, JsonLayout::Pretty);
    // The pretty text may be kFileBytesPerJsonByte times the compact cap; both refusals return the
    // same message.
    if (text.size() > kMaxRecoveryDataBytes * kFileBytesPerJsonByte)
        return std::unexpected(std::string("Data too large (max 10MB)"));
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    // Target and temporary share the folder and the validated name and differ only in extension,
    // e.g. "draft" gives draft.json and draft.tmp.
    const auto target = *directory / with_extension(filename, "json");
    const auto temporary = *directory / with_extension(filename, "tmp");
    // The two stages are logged as emergency data file failures but returned to the caller as data
    // file failures.
    if (auto replaced = replace_file(target, temporary, text); !replaced) {
        if (replaced.error().stage == ReplaceStage::Write) {
            store_log(log, StoreLogLevel::Error,
                      "Failed to write emergency data file: " + replaced.error().message);
            return std::unexpected("Failed to write data file: " + replaced.error().message);
        }
        store_log(log, StoreLogLevel::Error,
                  "Failed to finalize emergency data file: " + replaced.error().message);
        return std::unexpected("Failed to finalize data file: " + replaced.error().message);
    }
    store_log(log, StoreLogLevel::Info, "Successfully saved emergency data to " + target.string());
    return {};
}

std::expected<Json, std::string> load_emergency_data(const EnvironmentLookup& environment,
                                                     std::string_view filename, const StoreLog& log) {
    store_log(log, StoreLogLevel::Info,
              fmt::format("Loading emergency data from file: {}", logging::bounded_text(filename)));
    if (auto refused = validate_recovery_filename(filename)) return std::unexpected(std::move(*refused));
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    const auto path = *directory / with_extension(filename, "json");
    struct stat status {};
    // Any stat failure reaches the caller as "File not found"; only the log carries the full path.
    if (::stat(path.c_str(), &status) != 0) {
        store_log(log, StoreLogLevel::Info, "Recovery file not found: " + path.string());
        return std::unexpected(std::string("File not found"));
    }
    // Passes the same byte limit that saving applies to the compact text.
    auto text = read_json_file(path, kMaxRecoveryDataBytes);
    if (!text) {
        store_log(log, StoreLogLevel::Error, "Failed to read recovery file: " + text.error());
        return std::unexpected("Failed to read file: " + text.error());
    }
    // Any JSON value is accepted, not only an object; a parse failure keeps the parser's message.
    auto value = read_from_text<Json>(*text);
    if (!value) {
        store_log(log, StoreLogLevel::Error, "Failed to parse recovery JSON: " + value.error().message);
        return std::unexpected("Failed to parse data: " + value.error().message);
    }
    store_log(log, StoreLogLevel::Info, "Successfully loaded emergency data");
    return std::move(*value);
}

std::expected<std::uint32_t, std::string> cleanup_old_recovery_files(const EnvironmentLookup& environment,
                                                                     const WallClock& clock,
                                                                     const StoreLog& log) {
    store_log(log, StoreLogLevel::Info, "Cleaning up old recovery files");
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    // Truncated to whole seconds, the same unit as st_mtim.tv_sec compared below.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count();
    // A negative time is refused before any entry is looked at, so nothing is removed.
    if (now < 0)
        return std::unexpected(std::string("Failed to get current time: the clock lies before 1970"));
    // Files modified before this second are removed, e.g. now = 1,000,000 gives 1,000,000 -
    // 604,800 = 395,200.
    const std::int64_t cutoff = now - kRecoveryMaxAgeSeconds;

    std::error_code error;
    // The error_code overloads keep filesystem failures from throwing; an unreadable folder ends
    // the whole call with an error.
    std::filesystem::directory_iterator entries(*directory, error);
    if (error) {
        store_log(log, StoreLogLevel::Error,
                  "Failed to read recovery directory: " + system_error_text(error.value()));
        return std::unexpected("Failed to read directory: " + system_error_text(error.value()));
    }
    std::uint32_t removed = 0;
    // Advancing with increment(error) keeps a failed step from throwing. The check at the top of
    // the body stops the walk, and files already removed stay counted.
    for (auto entry = std::filesystem::begin(entries); entry != std::filesystem::end(entries);
         entry.increment(error)) {
        if (error) {
            store_log(log, StoreLogLevel::Warn,
                      "Failed to read directory entry: " + system_error_text(error.value()));
            break;
        }
        const auto& path = entry->path();
        // Left-over temporary files and set-aside files that could not be read hold recorded keystrokes as
        // much as any recovery file; unsaved steps, in the draft's place or set aside beside it, may be the
        // only copy of a recording and are never removed for their age.
        const auto extension = path.extension();
        // Any other entry is skipped without a stat.
        if (extension != ".json" && extension != ".tmp" && extension != ".unreadable") continue;
        // The prefix test protects the draft and every .json whose stem begins with
        // kUnsavedRecordingFile. It applies only to .json, so a .tmp or .unreadable with such a
        // stem can still age out.
        if (extension == ".json" && path.stem().string().starts_with(kUnsavedRecordingFile)) continue;
        struct stat status {};
        // A stat failure is logged with errno's text; the entry is skipped and not counted.
        if (::stat(path.c_str(), &status) != 0) {
            store_log(log, StoreLogLevel::Warn, "Failed to get file metadata: " + system_error_text(errno));
            continue;
        }
        // A negative time is skipped, so it is never treated as older than the cutoff.
        if (status.st_mtim.tv_sec < 0) {
            store_log(log, StoreLogLevel::Warn,
                      "Failed to convert modification time: the time lies before 1970");
            continue;
        }
        // A file stamped exactly at the cutoff is kept; only strictly earlier times are removed.
        if (status.st_mtim.tv_sec >= cutoff) continue;
        if (::unlink(path.c_str()) != 0) {
            store_log(log, StoreLogLevel::Warn,
                      "Failed to remove old recovery file: " + system_error_text(errno));
            continue;
        }
        store_log(log, StoreLogLevel::Info, "Removed old recovery file: " + path.string());
        ++removed;
    }
    store_log(log, StoreLogLevel::Info,
              fmt::format("Cleanup complete. Removed {} old recovery files", removed));
    return removed;
}

}  // namespace pelliquart
