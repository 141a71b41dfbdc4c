#include "store/unsaved_recording.h"

#include <fmt/format.h>
#include <sys/stat.h>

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

// Beside the file, under its name with the time (UTC), never over another file.
std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path,
                                                             const WallClock& clock) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = fmt::format("{}-{}", kUnsavedRecordingFile, stamp);
    for (int attempt = 1; attempt < 100; ++attempt) {
        auto aside = path.parent_path() /
                     (attempt == 1 ? base + ".unreadable" : fmt::format("{}-{}.unreadable", base, attempt));
        struct stat status {};
        if (::lstat(aside.c_str(), &status) == 0) continue;
        if (std::rename(path.c_str(), aside.c_str()) != 0) return std::unexpected(system_error_text(errno));
        return aside;
    }
    return std::unexpected(std::string("every name beside it is taken"));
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
        auto aside = move_aside(path, clock);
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

std::expected<TakenRecording, std::string> take_unsaved_recording(const EnvironmentLookup& environment,
                                                                  UnsavedRecording& recording,
                                                                  const WallClock& clock,
                                                                  const StoreLog& log) {
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    const auto path = draft_path(*directory);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return std::unexpected("Failed to read " + path.string() + ": " + system_error_text(errno));
        return TakenRecording{recording.held().value_or(Json()), std::nullopt};
    }
    std::string refusal;
    Json loaded;
    if (!S_ISREG(status.st_mode)) {
        refusal = "not a regular file";
    } else if (auto text = read_json_file(path, kMaxUnsavedRecordingBytes); !text) {
        refusal = text.error();
    } else if (auto value = read_from_text<Json>(*text); !value) {
        refusal = value.error().message;
    } else if (!is_recovery_record(*value)) {
        refusal = "not a recorded macro's draft";
    } else {
        loaded = std::move(*value);
    }
    if (!refusal.empty()) {
        store_log(log, StoreLogLevel::Error,
                  "Unsaved recorded steps cannot be read from " + path.string() + ": " + refusal);
        auto aside = move_aside(path, clock);
        if (!aside) {
            store_log(log, StoreLogLevel::Error,
                      "Failed to move aside " + path.string() + ": " + aside.error());
            return TakenRecording{recording.held().value_or(Json()), path};
        }
        store_log(log, StoreLogLevel::Warn, "Moved " + path.string() + " aside to " + aside->string());
        return TakenRecording{recording.held().value_or(Json()), *aside};
    }
    std::lock_guard lock(recording.mutex_);
    recording.draft_ = loaded;
    recording.recording_so_far_.clear();
    // The file holds it already.
    recording.on_disk_ = ++recording.version_;
    recording.from_earlier_ = true;
    recording.earlier_waits_on_disk_ = false;
    return TakenRecording{std::move(loaded), std::nullopt};
}

}  // namespace pelliquart
