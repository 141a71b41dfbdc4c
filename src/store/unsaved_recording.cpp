#include "store/unsaved_recording.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "model/json_read.h"
#include "model/json_writer.h"
#include "store/file_io.h"

namespace pelliquart {
namespace {

constexpr std::string_view kUnderWayKey = "recordingUnderWay";
constexpr std::string_view kRecordingKey = "recording";

bool records(const Json& record) {
    const auto found = record.find(kUnderWayKey);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

std::string draft_id(const Json& record) {
    const auto draft = record.find("draft");
    if (draft == record.end() || !draft->is_object()) return {};
    const auto id = draft->find("id");
    return id != draft->end() && id->is_string() ? id->get<std::string>() : std::string();
}

// What a page wrote: a draft with its name and lists, or the recording under way that joined it.
bool is_recovery_record(const Json& value) {
    if (!value.is_object()) return false;
    const auto draft = value.find("draft");
    if (draft == value.end() || !draft->is_object()) return false;
    const auto has = [&](const char* key, bool (Json::*is)() const) {
        const auto found = draft->find(key);
        return found != draft->end() && ((*found).*is)();
    };
    return has("id", &Json::is_string) && has("name", &Json::is_string) &&
           has("rawEvents", &Json::is_array) && has("groupedEvents", &Json::is_array);
}

std::filesystem::path draft_path(const std::filesystem::path& directory) {
    return directory / (std::string(kUnsavedRecordingFile) + ".json");
}

// A draft set aside keeps the draft's own ending, so that it is read as one; a file that cannot be read as a
// draft is never offered, and its ending says so.
enum class Aside { Draft, Unreadable };

constexpr std::string_view kDraftEnding = ".json";
constexpr std::string_view kUnreadableEnding = ".unreadable";

// Beside the file, under its name with the time (UTC), never over another file.
std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path,
                                                             const WallClock& clock, Aside kind) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = fmt::format("{}-{}", kUnsavedRecordingFile, stamp);
    const std::string_view ending = kind == Aside::Draft ? kDraftEnding : kUnreadableEnding;
    for (int attempt = 1; attempt < 100; ++attempt) {
        auto aside = path.parent_path() / (attempt == 1 ? fmt::format("{}{}", base, ending)
                                                        : fmt::format("{}-{}{}", base, attempt, ending));
        struct stat status {};
        if (::lstat(aside.c_str(), &status) == 0) continue;
        if (std::rename(path.c_str(), aside.c_str()) != 0) return std::unexpected(system_error_text(errno));
        return aside;
    }
    return std::unexpected(std::string("every name beside it is taken"));
}

// Where a set-aside draft's name places it among the others (its time, then the attempt that found the name
// free); nothing for a name that move_aside never gives a draft, which no page can thus reach.
std::optional<std::pair<std::string, int>> set_aside_order(std::string_view name) {
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!name.starts_with(kUnsavedRecordingFile) || !name.ends_with(kDraftEnding)) return std::nullopt;
    name.remove_prefix(kUnsavedRecordingFile.size());
    name.remove_suffix(kDraftEnding.size());
    // "-YYYYMMDD-HHMMSS", then "-N" when that name was taken.
    if (name.size() < 16 || name[0] != '-' || name[9] != '-' || !digits(name.substr(1, 8)) ||
        !digits(name.substr(10, 6)))
        return std::nullopt;
    const std::string stamp(name.substr(1, 15));
    name.remove_prefix(16);
    if (name.empty()) return std::pair{stamp, 1};
    if (name[0] != '-' || !digits(name.substr(1)) || name.size() > 3) return std::nullopt;
    return std::pair{stamp, std::stoi(std::string(name.substr(1)))};
}

// One file read back as the record a page wrote, or why it cannot be.
std::expected<Json, std::string> read_draft_file(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::unexpected(system_error_text(errno));
    if (!S_ISREG(status.st_mode)) return std::unexpected(std::string("not a regular file"));
    auto text = read_json_file(path, kMaxUnsavedRecordingBytes);
    if (!text) return std::unexpected(std::move(text.error()));
    auto value = read_from_text<Json>(*text);
    if (!value) return std::unexpected(std::move(value.error().message));
    if (!is_recovery_record(*value)) return std::unexpected(std::string("not a recorded macro's draft"));
    return std::move(*value);
}

// Told once: the file is moved where no start offers it again. Answers where it lies now.
std::filesystem::path set_aside_unreadable(const std::filesystem::path& path, const std::string& refusal,
                                           const WallClock& clock, const StoreLog& log) {
    store_log(log, StoreLogLevel::Error,
              "Unsaved recorded steps cannot be read from " + path.string() + ": " + refusal);
    auto aside = move_aside(path, clock, Aside::Unreadable);
    if (!aside) {
        store_log(log, StoreLogLevel::Error, "Failed to move aside " + path.string() + ": " + aside.error());
        return path;
    }
    store_log(log, StoreLogLevel::Warn, "Moved " + path.string() + " aside to " + aside->string());
    return *aside;
}

// The drafts set aside in `directory`, the latest first; those that cannot be read are moved out of their
// way.
void take_set_aside(const std::filesystem::path& directory, TakenRecording& taken, const WallClock& clock,
                    const StoreLog& log) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) {
        store_log(log, StoreLogLevel::Error,
                  "Failed to read " + directory.string() + ": " + system_error_text(error.value()));
        return;
    }
    std::vector<std::pair<std::pair<std::string, int>, std::string>> found;
    for (auto entry = std::filesystem::begin(entries); entry != std::filesystem::end(entries);
         entry.increment(error)) {
        if (error) break;
        const std::string name = entry->path().filename().string();
        if (auto order = set_aside_order(name)) found.emplace_back(std::move(*order), name);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [order, name] : found) {
        const auto path = directory / name;
        if (auto record = read_draft_file(path))
            taken.set_aside.push_back({name, std::move(*record)});
        else
            taken.unreadable_set_aside.push_back(set_aside_unreadable(path, record.error(), clock, log));
    }
}

// The text of the file: the record, with the recording so far in it while its editor records.
std::string file_text(const Json& record, const std::string& recording_so_far) {
    if (!records(record) || recording_so_far.empty() || !record.is_object()) return write_json(record);
    Json without = record;
    without.erase(std::string(kRecordingKey));
    std::string text = write_json(without);
    text.pop_back();
    if (text.size() > 1) text += ',';
    text += fmt::format("\"{}\":{}}}", kRecordingKey, recording_so_far);
    return text;
}

}  // namespace

void UnsavedRecording::keep(Json draft) {
    std::lock_guard lock(mutex_);
    if (from_earlier_ && !draft.is_null() && draft_ && draft_id(draft) != draft_id(*draft_))
        earlier_waits_on_disk_ = true;
    from_earlier_ = false;
    // The recording so far stays while the editor still records; a record of another editor, or one that no
    // longer records, has the recording's steps of its own by now.
    if (draft.is_null() || !records(draft) || !draft_ || !records(*draft_) ||
        draft_id(draft) != draft_id(*draft_))
        recording_so_far_.clear();
    if (draft.is_null())
        draft_.reset();
    else
        draft_ = std::move(draft);
    ++version_;
}

bool UnsavedRecording::keep_recording_so_far(std::string recorded) {
    std::lock_guard lock(mutex_);
    if (!draft_ || !records(*draft_)) return false;
    recording_so_far_ = std::move(recorded);
    ++version_;
    return true;
}

std::optional<Json> UnsavedRecording::held() const {
    std::lock_guard lock(mutex_);
    return draft_;
}

bool UnsavedRecording::holding() const {
    std::lock_guard lock(mutex_);
    return draft_.has_value();
}

bool UnsavedRecording::recording() const {
    std::lock_guard lock(mutex_);
    return draft_ && records(*draft_);
}

std::expected<bool, std::string> write_unsaved_recording(const EnvironmentLookup& environment,
                                                         UnsavedRecording& recording, const WallClock& clock,
                                                         const StoreLog& log) {
    UnsavedRecording::Writing mark(recording);
    std::lock_guard file_lock(recording.file_mutex_);
    std::optional<Json> draft;
    std::string so_far;
    std::uint64_t version = 0;
    bool earlier_waits = false;
    {
        std::lock_guard lock(recording.mutex_);
        if (recording.version_ == recording.on_disk_) return false;
        draft = recording.draft_;
        so_far = recording.recording_so_far_;
        version = recording.version_;
        earlier_waits = recording.earlier_waits_on_disk_;
    }
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    const auto path = draft_path(*directory);
    struct stat status {};
    const bool present = ::lstat(path.c_str(), &status) == 0;
    // A draft that an earlier session left and the user has not answered is not the page's to replace.
    if (present && (earlier_waits || !S_ISREG(status.st_mode))) {
        auto aside = move_aside(path, clock, S_ISREG(status.st_mode) ? Aside::Draft : Aside::Unreadable);
        if (!aside) return std::unexpected("Failed to move aside " + path.string() + ": " + aside.error());
        store_log(log, StoreLogLevel::Warn, "Moved " + path.string() + " aside to " + aside->string());
    }
    {
        std::lock_guard lock(recording.mutex_);
        recording.earlier_waits_on_disk_ = false;
    }
    if (!draft) {
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
            const std::string cause = system_error_text(errno);
            store_log(log, StoreLogLevel::Error, "Failed to remove " + path.string() + ": " + cause);
            return std::unexpected("Failed to remove unsaved recorded steps: " + cause);
        }
    } else {
        const std::string text = file_text(*draft, so_far);
        if (text.size() > kMaxUnsavedRecordingBytes)
            return std::unexpected(
                fmt::format("Unsaved recorded steps too large (max {} bytes)", kMaxUnsavedRecordingBytes));
        const auto temporary = *directory / (std::string(kUnsavedRecordingFile) + ".tmp");
        if (auto replaced = replace_file(path, temporary, text); !replaced) {
            store_log(log, StoreLogLevel::Error,
                      "Failed to write unsaved recorded steps: " + replaced.error().message);
            return std::unexpected("Failed to write unsaved recorded steps: " + replaced.error().message);
        }
    }
    std::lock_guard lock(recording.mutex_);
    recording.on_disk_ = std::max(recording.on_disk_, version);
    return true;
}

void UnsavedRecording::hold_taken(Json record) {
    std::lock_guard lock(mutex_);
    draft_ = std::move(record);
    recording_so_far_.clear();
    // The file holds it already.
    on_disk_ = ++version_;
    from_earlier_ = true;
    earlier_waits_on_disk_ = false;
}

std::expected<TakenRecording, std::string> take_unsaved_recording(const EnvironmentLookup& environment,
                                                                  UnsavedRecording& recording,
                                                                  const WallClock& clock,
                                                                  const StoreLog& log) {
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    std::lock_guard file_lock(recording.file_mutex_);
    const auto path = draft_path(*directory);
    TakenRecording taken;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return std::unexpected("Failed to read " + path.string() + ": " + system_error_text(errno));
        taken.record = recording.held().value_or(Json());
    } else if (auto loaded = read_draft_file(path); !loaded) {
        taken.unreadable = set_aside_unreadable(path, loaded.error(), clock, log);
        taken.record = recording.held().value_or(Json());
    } else {
        taken.record = *loaded;
        recording.hold_taken(std::move(*loaded));
    }
    take_set_aside(*directory, taken, clock, log);
    return taken;
}

std::expected<Json, std::string> restore_set_aside_recording(const EnvironmentLookup& environment,
                                                             UnsavedRecording& recording,
                                                             std::string_view file, const WallClock& clock,
                                                             const StoreLog& log) {
    if (!set_aside_order(file)) return std::unexpected(fmt::format("No set-aside steps are named {}", file));
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    UnsavedRecording::Writing mark(recording);
    std::lock_guard file_lock(recording.file_mutex_);
    bool held = false;
    {
        std::lock_guard lock(recording.mutex_);
        if (recording.draft_ && !recording.from_earlier_)
            return std::unexpected(std::string("Other unsaved recorded steps are kept now"));
        held = recording.draft_.has_value();
    }
    const auto source = *directory / std::string(file);
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0)
        return std::unexpected("Failed to read " + source.string() + ": " + system_error_text(errno));
    auto record = read_draft_file(source);
    if (!record) {
        const auto aside = set_aside_unreadable(source, record.error(), clock, log);
        return std::unexpected(fmt::format("The steps cannot be read ({}); the file was moved to {}",
                                           record.error(), aside.string()));
    }
    const auto path = draft_path(*directory);
    if (::lstat(path.c_str(), &status) == 0) {
        // What lies in the draft's place waits for an answer of its own, unless it cannot be read.
        const bool readable = S_ISREG(status.st_mode) && (held || read_draft_file(path).has_value());
        auto aside = move_aside(path, clock, readable ? Aside::Draft : Aside::Unreadable);
        if (!aside) return std::unexpected("Failed to move aside " + path.string() + ": " + aside.error());
        store_log(log, StoreLogLevel::Info, "Moved " + path.string() + " aside to " + aside->string());
    }
    if (std::rename(source.c_str(), path.c_str()) != 0)
        return std::unexpected("Failed to restore " + source.string() + ": " + system_error_text(errno));
    store_log(log, StoreLogLevel::Info, "Restored unsaved recorded steps from " + source.string());
    recording.hold_taken(*record);
    return std::move(*record);
}

std::expected<void, std::string> discard_set_aside_recording(const EnvironmentLookup& environment,
                                                             UnsavedRecording& recording,
                                                             std::string_view file, const StoreLog& log) {
    if (!set_aside_order(file)) return std::unexpected(fmt::format("No set-aside steps are named {}", file));
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    UnsavedRecording::Writing mark(recording);
    std::lock_guard file_lock(recording.file_mutex_);
    const auto path = *directory / std::string(file);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected("Failed to remove " + path.string() + ": " + system_error_text(errno));
    store_log(log, StoreLogLevel::Info, "Discarded unsaved recorded steps " + path.string());
    return {};
}

}  // namespace pelliquart
