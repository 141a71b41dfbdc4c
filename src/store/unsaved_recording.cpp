/*
 * Keeps the editor's unsaved draft in memory and mirrors it in one recovery file, which is a
 * journal: the first line is the whole record, and each later line is either a `set` merge patch
 * or a `from`/`events` tail of recorded events. UnsavedRecording guards its state with `mutex_`,
 * while `file_mutex_` puts writes, takes, restores and discards in a single order. A write
 * snapshots the state under the lock, does its file work outside it, and then settles the counters
 * `version_`, `on_disk_` and `rewrites_`. At start, the file is replayed into a record, and older
 * drafts renamed aside with a UTC stamp are listed, latest first; a file that cannot be read gets
 * the `.unreadable` ending and is never offered again.
 */
#include "store/unsaved_recording.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "model/json_read.h"
#include "model/json_writer.h"
#include "model/utf8.h"
#include "store/file_io.h"

namespace pelliquart {
namespace {

// When this boolean is true, the editor is recording, and tails of recorded events may follow the
// record.
constexpr std::string_view kUnderWayKey = "recordingUnderWay";
// Holds the replayed events after grouping, put into the record that is read back.
constexpr std::string_view kRecordingKey = "recording";

// Only a real boolean `true` counts; a missing key, `1` or `"true"` all mean not recording.
bool records(const Json& record) {
    const auto found = record.find(kUnderWayKey);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

// Answers an empty string when `draft` or its string `id` is absent, so two records that both lack
// an id compare as the same editor's.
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
    // Takes a pointer to one of Json's type tests, so that one helper can check each required
    // field of `draft`.
    const auto has = [&](const char* key, bool (Json::*is)() const) {
        const auto found = draft->find(key);
        return found != draft->end() && ((*found).*is)();
    };
    // All four fields must be present and of the right type; any other keys are allowed.
    return has("id", &Json::is_string) && has("name", &Json::is_string) &&
           has("rawEvents", &Json::is_array) && has("groupedEvents", &Json::is_array);
}

// The live draft is the only file named without a stamp; the names of set-aside drafts put
// `-stamp[-N]` before the ending.
std::filesystem::path draft_path(const std::filesystem::path& directory) {
    return directory / (std::string(kUnsavedRecordingFile) + ".json");
}

// A draft set aside keeps the draft's own ending, so that it is read as one; a file that cannot be read as a
// draft is never offered, and its ending says so.
enum class Aside { Draft, Unreadable };

// Only this ending is listed by `set_aside_order`, so a file renamed with the ending below drops
// out of every list.
constexpr std::string_view kDraftEnding = ".json";
constexpr std::string_view kUnreadableEnding = ".unreadable";

// Beside the file, under its name with the time (UTC), never over another file.
std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path,
                                                             const WallClock& clock, Aside kind) {
    // `gmtime_r` fills the caller's own `tm`, so no static buffer is shared between threads.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    // The 15-character form `YYYYMMDD-HHMMSS` sorts as text in time order, which `set_aside_order`
    // relies on.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = fmt::format("{}-{}", kUnsavedRecordingFile, stamp);
    const std::string_view ending = kind == Aside::Draft ? kDraftEnding : kUnreadableEnding;
    // Attempt 1 has no suffix, and attempts 2 to 99 add `-N`; `lstat` counts any entry as taken,
    // even a dangling link.
    for (int attempt = 1; attempt < 100; ++attempt) {
        auto aside = path.parent_path() / (attempt == 1 ? fmt::format("{}{}", base, ending)
                                                        : fmt::format("{}-{}{}", base, attempt, ending));
        struct stat status {};
        if (::lstat(aside.c_str(), &status) == 0) continue;
        // When the rename fails, the file stays where it was and the error text is returned.
        if (std::rename(path.c_str(), aside.c_str()) != 0) return std::unexpected(system_error_text(errno));
        return aside;
    }
    // Reached only after all 99 names exist.
    return std::unexpected(std::string("every name beside it is taken"));
}

// Where a set-aside draft's name places it among the others (its time, then the attempt that found the name
// free); nothing for a name that move_aside never gives a draft, which no page can thus reach.
std::optional<std::pair<std::string, int>> set_aside_order(std::string_view name) {
    // Accepts only a non-empty run of ASCII digits.
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Only the `.json` ending is accepted, so files moved aside as unreadable are never listed.
    if (!name.starts_with(kUnsavedRecordingFile) || !name.ends_with(kDraftEnding)) return std::nullopt;
    name.remove_prefix(kUnsavedRecordingFile.size());
    name.remove_suffix(kDraftEnding.size());
    // "-YYYYMMDD-HHMMSS", then "-N" when that name was taken.
    if (name.size() < 16 || name[0] != '-' || name[9] != '-' || !digits(name.substr(1, 8)) ||
        !digits(name.substr(10, 6)))
        return std::nullopt;
    // Keeps the stamp without its leading '-'; the next line drops all 16 parsed characters.
    const std::string stamp(name.substr(1, 15));
    name.remove_prefix(16);
    // A bare stamp is the name of attempt 1.
    if (name.empty()) return std::pair{stamp, 1};
    // The suffix `-N` may be at most 3 characters, so N has one or two digits: `-7` gives 7, and
    // `-123` is refused.
    if (name[0] != '-' || !digits(name.substr(1)) || name.size() > 3) return std::nullopt;
    // With at most two digits, `stoi` cannot overflow here.
    return std::pair{stamp, std::stoi(std::string(name.substr(1)))};
}

// One file read back as the record a page wrote, or why it cannot be.
std::expected<Json, std::string> read_draft_file(const std::filesystem::path& path,
                                                 const RecordingGrouping& grouping, const StoreLog& log) {
    struct stat status {};
    // `lstat` does not follow a link, so a symlink in the draft's place fails the regular-file
    // test below.
    if (::lstat(path.c_str(), &status) != 0) return std::unexpected(system_error_text(errno));
    if (!S_ISREG(status.st_mode)) return std::unexpected(std::string("not a regular file"));
    return read_unsaved_recording_file(path, grouping, log);
}
// Told once: the file is moved where no start offers it again. Answers where it lies now.
std::filesystem::path set_aside_unreadable(const std::filesystem::path& path, const std::string& refusal,
                                           const WallClock& clock, const StoreLog& log) {
    // Logs the refusal once; after the rename, no later start reads this file again.
    store_log(log, StoreLogLevel::Error,
              "Unsaved recorded steps cannot be read from " + path.string() + ": " + refusal);
    // The `.unreadable` ending takes the file out of `set_aside_order`'s reach.
    auto aside = move_aside(path, clock, Aside::Unreadable);
    if (!aside) {
        store_log(log, StoreLogLevel::Error, "Failed to move aside " + path.string() + ": " + aside.error());
        // When the move fails, the original path is answered, so the caller still reports where
        // the file lies.
        return path;
    }
    store_log(log, StoreLogLevel::Warn, "Moved " + path.string() + " aside to " + aside->string());
    return *aside;
}

// The drafts set aside in `directory`, the latest first; those that cannot be read are moved out of their
// way.
void take_set_aside(const std::filesystem::path& directory, TakenRecording& taken,
                    const RecordingGrouping& grouping, const WallClock& clock, const StoreLog& log) {
    std::error_code error;
    // The `error_code` overloads are used so that a directory that cannot be read is logged
    // instead of thrown.
    std::filesystem::directory_iterator entries(directory, error);
    if (error) {
        store_log(log, StoreLogLevel::Error,
                  "Failed to read " + directory.string() + ": " + system_error_text(error.value()));
        return;
    }
    std::vector<std::pair<std::pair<std::string, int>, std::string>> found;
    for (auto entry = std::filesystem::begin(entries); entry != std::filesystem::end(entries);
         entry.increment(error)) {
        // The first error during iteration stops the listing and keeps the names found so far.
        if (error) break;
        const std::string name = entry->path().filename().string();
        // Names that move_aside would not give a draft are ignored.
        if (auto order = set_aside_order(name)) found.emplace_back(std::move(*order), name);
    }
    // Sorts descending by (stamp, attempt): the latest second comes first, and within the same
    // second `-3` comes before `-2` before the bare name.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [order, name] : found) {
        const auto path = directory / name;
        // A readable draft is listed under its file name; one that cannot be read is moved aside,
        // and its new path is reported instead.
        if (auto record = read_draft_file(path, grouping, log))
            taken.set_aside.push_back({name, std::move(*record)});
        else
            taken.unreadable_set_aside.push_back(set_aside_unreadable(path, record.error(), clock, log));
    }
}

// The reason a write failed, as the system words it, for the user.
std::string reason_text(int error_number) {
    // Uses the generic category's message for the errno, the same wording the system gives for
    // that number.
    return std::generic_category().message(error_number);
}

// Appends `text` to the journal and syncs it. A failed append is cut back off, so that the next one does not
// follow a torn line; answers the errno of the failure and whether the file is still whole.
struct AppendFailure {
    // The errno of the first step that failed.
    int error_number = 0;
    // True when the journal may still end in a partial line, so the next write must rewrite it
    // whole.
    bool torn = false;
};

std::expected<void, AppendFailure> append_to_journal(const std::filesystem::path& path,
                                                     std::string_view text) {
    // `O_APPEND` puts every write at the end, and `O_NOFOLLOW` refuses a symlink; with no
    // `O_CREAT`, a missing journal fails with ENOENT rather than being created empty.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(AppendFailure{errno, false});
    struct stat status {};
    // `fstat` on the descriptor checks the very file that will be written, not whatever the path
    // names later.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        // When `fstat` succeeded but the file is not regular, errno may be zero, and EINVAL is
        // reported then.
        const int error_number = errno != 0 ? errno : EINVAL;
        ::close(descriptor);
        return std::unexpected(AppendFailure{error_number, false});
    }
    // Cuts the file back to its size before this append; if the truncate itself fails, the journal
    // is marked torn.
    const auto fail = [&](int error_number) {
        const bool torn = ::ftruncate(descriptor, status.st_size) != 0;
        ::close(descriptor);
        return std::unexpected(AppendFailure{error_number, torn});
    };
    if (auto written = write_all(descriptor, text); !written) return fail(written.error());
    // The size of the file changes with every append: fdatasync writes it, and skips the times.
    if (::fdatasync(descriptor) != 0) return fail(errno);
    // The text is already synced by now, but a failed close still marks the journal torn so that
    // the next write is whole.
    if (::close(descriptor) != 0) return std::unexpected(AppendFailure{errno, true});
    return {};
}

// The whole of a file, read without following a link or waiting on a FIFO; a journal cut short by a kill
// may end inside a character, so no encoding is checked here.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
    // `O_NONBLOCK` keeps the open from waiting on a FIFO, which is then refused as not regular.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(system_error_text(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error_number = errno;
        ::close(descriptor);
        return std::unexpected(system_error_text(error_number));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::unexpected(std::string("not a regular file"));
    }
    // The size is checked before reading, and again below as the bytes arrive, because the file
    // can grow after `fstat`.
    if (static_cast<std::uint64_t>(status.st_size) > kMaxUnsavedRecordingFileBytes) {
        ::close(descriptor);
        return std::unexpected(
            fmt::format("the file holds more than {} bytes", kMaxUnsavedRecordingFileBytes));
    }
    std::string contents;
    contents.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            // A read cut short by a signal is simply retried.
            if (errno == EINTR) continue;
            const int error_number = errno;
            ::close(descriptor);
            return std::unexpected(system_error_text(error_number));
        }
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
        if (contents.size() > kMaxUnsavedRecordingFileBytes) {
            ::close(descriptor);
            return std::unexpected(
                fmt::format("the file holds more than {} bytes", kMaxUnsavedRecordingFileBytes));
        }
    }
    ::close(descriptor);
    return contents;
}

// An older version wrote a window's title with whatever bytes the window gave: such a draft is repaired, not
// refused for one odd field.
std::optional<Json> read_line(std::string_view line) {
    // Invalid UTF-8 is repaired before parsing; a line that still fails to parse answers nothing.
    auto value = read_from_text<Json>(is_utf8(line) ? std::string(line) : valid_utf8(std::string(line)));
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace

// Callers hold `mutex_`. Replacing an earlier session's record with another editor's (a different
// draft id) flags the file for moving aside, so the next write keeps it rather than overwriting
// it.
void UnsavedRecording::replace_locked(std::optional<Json> draft) {
    if (from_earlier_ && draft && draft_ && draft_id(*draft) != draft_id(*draft_))
        earlier_waits_on_disk_ = true;
    from_earlier_ = false;
    // The recording so far stays while the editor still records; a record of another editor, or one that no
    // longer records, has the recording's steps of its own by now.
    if (!draft || !records(*draft) || !draft_ || !records(*draft_) || draft_id(*draft) != draft_id(*draft_)) {
        session_ = 0;
        recorded_ = 0;
        recorded_lines_.clear();
    }
    // A new allocation leaves any write that still holds the old pointer with an unchanged
    // snapshot.
    if (draft)
        draft_ = std::make_shared<Json>(std::move(*draft));
    else
        draft_.reset();
    // Pending lines belong to the old record; `rewrite_` makes the next write whole, and
    // `rewrites_` lets a write in progress see that its snapshot was replaced.
    pending_.clear();
    rewrite_ = true;
    ++rewrites_;
    ++version_;
}

void UnsavedRecording::keep(Json draft) {
    std::lock_guard lock(mutex_);
    // A JSON null means no draft, and the next write removes the file.
    replace_locked(draft.is_null() ? std::nullopt : std::optional<Json>(std::move(draft)));
}

std::expected<void, std::string> UnsavedRecording::amend(const Json& changes) {
    // A merge patch that is not an object would replace the whole record, so it is refused here.
    if (!changes.is_object()) return std::unexpected(std::string("The changes are not a JSON object"));
    std::lock_guard lock(mutex_);
    if (!draft_) return std::unexpected(std::string("No unsaved recorded steps are held to change"));
    const auto draft_changes = changes.find("draft");
    // Whatever makes it another editor's record, or starts or ends its recording, is a new record.
    const bool another =
        changes.contains(kUnderWayKey) ||
        (draft_changes != changes.end() && (!draft_changes->is_object() || draft_changes->contains("id")));
    if (another) {
        // A new record is built from a merged copy and goes through `replace_locked`, so it is
        // written whole.
        Json merged = *draft_;
        merged.merge_patch(changes);
        replace_locked(std::move(merged));
        return {};
    }
    // Once amended, a record taken from an earlier session counts as this session's, so later
    // replacements no longer set it aside.
    from_earlier_ = false;
    // A write may be turning the record into text outside the lock.
    if (draft_.use_count() > 1) draft_ = std::make_shared<Json>(*draft_);
    draft_->merge_patch(changes);
    Json line = Json::object();
    line["set"] = changes;
    // Replayed at read-back by `merge_patch`; `amends` lets a Compact write fold such lines into
    // the first line.
    pending_.push_back({write_json(line) + '\n', true});
    ++version_;
    return {};
}

// Tells the page which session and how many events are already held, so its next tail can start
// there.
UnsavedRecording::RecordedMark UnsavedRecording::recorded_mark() const {
    std::lock_guard lock(mutex_);
    return {session_, recorded_};
}

bool UnsavedRecording::keep_recorded_events(RecordedTail tail) {
    std::lock_guard lock(mutex_);
    // A record that an earlier session left is not this recording's.
    if (!draft_ || !records(*draft_) || from_earlier_) return false;
    if (tail.session != session_) {
        // A new session must start from event 0; that resets the count and the tail lines.
        if (tail.from != 0) return false;
        session_ = tail.session;
        recorded_ = 0;
        recorded_lines_.clear();
    }
    // With 10 events held, a tail from 8 with count 12 is accepted and the count becomes 12; a
    // tail from 13 leaves a gap and is refused; a tail from 10 with count 10 adds nothing and is
    // refused.
    if (tail.from > recorded_ || (tail.from == recorded_ && tail.count == recorded_)) return false;
    // The line has the shape replay expects: events from `from` onwards are replaced by `events`.
    std::string line = fmt::format(R"({{"from":{},"events":{}}})", tail.from, tail.events);
    line += '\n';
    // Every tail is also kept, because the record alone holds no events; a whole rewrite appends
    // these lines after it.
    recorded_lines_.push_back(line);
    pending_.push_back({std::move(line), false});
    recorded_ = tail.count;
    ++version_;
    return true;
}

std::optional<Json> UnsavedRecording::held() const {
    std::lock_guard lock(mutex_);
    if (!draft_) return std::nullopt;
    return *draft_;
}

bool UnsavedRecording::holding() const {
    std::lock_guard lock(mutex_);
    return draft_ != nullptr;
}

bool UnsavedRecording::recording() const {
    std::lock_guard lock(mutex_);
    return draft_ && records(*draft_);
}

// Holds the reason the last write failed, until a write succeeds.
std::optional<std::string> UnsavedRecording::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::expected<bool, std::string> write_unsaved_recording(const EnvironmentLookup& environment,
                                                         UnsavedRecording& recording, const WallClock& clock,
                                                         const StoreLog& log, DraftWrite kind) {
    UnsavedRecording::Writing mark(recording);
    // All file work is serialised here, while `mutex_` is taken only briefly around the snapshot
    // and the settling.
    std::lock_guard file_lock(recording.file_mutex_);
    {
        std::lock_guard lock(recording.mutex_);
        // Even with nothing new, a Compact write goes ahead when `set` lines lie on disk, so that
        // they fold into one record.
        const bool fold = kind == DraftWrite::Compact && recording.draft_ && recording.amended_on_disk_;
        if (recording.version_ == recording.on_disk_ && !fold) return false;
    }
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    const auto path = draft_path(*directory);
    struct stat status {};
    // Whether the file exists decides between appending and a whole write.
    const bool present = ::lstat(path.c_str(), &status) == 0;
    bool earlier_waits = false;
    {
        std::lock_guard lock(recording.mutex_);
        earlier_waits = recording.earlier_waits_on_disk_;
    }
    // A draft that an earlier session left and the user has not answered is not the page's to replace.
    bool moved_aside = false;
    // A file still waiting for the user's answer is kept as a draft; anything in its place that is
    // not a regular file is moved aside as unreadable.
    if (present && (earlier_waits || !S_ISREG(status.st_mode))) {
        auto aside = move_aside(path, clock, S_ISREG(status.st_mode) ? Aside::Draft : Aside::Unreadable);
        if (!aside) return std::unexpected("Failed to move aside " + path.string() + ": " + aside.error());
        store_log(log, StoreLogLevel::Warn, "Moved " + path.string() + " aside to " + aside->string());
        moved_aside = true;
    }

    // What to write, taken under the lock: the lines since the last write, or the whole file.
    std::shared_ptr<Json> draft;
    std::string appended;
    std::string recorded_text;
    bool whole = false;
    bool amends = false;
    std::size_t taken_lines = 0;
    std::uint64_t version = 0;
    std::uint64_t rewrites = 0;
    {
        std::lock_guard lock(recording.mutex_);
        // Cleared here so that only one write moves the earlier file aside.
        recording.earlier_waits_on_disk_ = false;
        draft = recording.draft_;
        version = recording.version_;
        rewrites = recording.rewrites_;
        taken_lines = recording.pending_.size();
        // The file is written whole when there is no draft (a removal), after a replacement or a
        // torn append, when there is no file or it was just moved, or when a Compact meets `set`
        // lines.
        whole = !draft || recording.rewrite_ || !present || moved_aside ||
                (kind == DraftWrite::Compact && recording.amended_on_disk_) ||
                std::any_of(recording.pending_.begin(), recording.pending_.end(),
                            [&](const auto& line) { return line.amends && kind == DraftWrite::Compact; });
        // A whole write carries the record and then every recorded tail line; an append carries
        // only the pending lines.
        if (whole && draft) {
            for (const auto& line : recording.recorded_lines_)
                recorded_text += line;
        } else {
            for (const auto& line : recording.pending_) {
                appended += line.text;
                amends = amends || line.amends;
            }
        }
    }

    std::optional<int> failed;
    bool torn = false;
    if (!draft) {
        // With no draft the file is removed; a file that is already gone counts as done.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) failed = errno;
    } else if (whole) {
        // The record is turned into text outside the lock: a change meanwhile copies it first.
        std::string text = write_json(*draft);
        text += '\n';
        text += recorded_text;
        recorded_text.clear();
        // The temporary file lies in the same directory as the draft.
        const auto temporary = *directory / (std::string(kUnsavedRecordingFile) + ".tmp");
        if (auto replaced = replace_file(path, temporary, text); !replaced)
            failed = replaced.error().error_number;
    } else if (auto added = append_to_journal(path, appended); !added) {
        failed = added.error().error_number;
        torn = added.error().torn;
    }

    std::optional<std::string> told;
    bool tell = false;
    {
        std::lock_guard lock(recording.mutex_);
        if (failed) {
            // A journal whose end could not be cut back is written whole the next time.
            if (torn) recording.rewrite_ = true;
            // Only the first failure in a run is told; `failure_` always takes the latest reason.
            if (!recording.failure_) {
                tell = true;
                told = reason_text(*failed);
            }
            recording.failure_ = reason_text(*failed);
        } else {
            // `max` keeps `on_disk_` from going backwards; changes made after the snapshot leave
            // `version_` above it, so the next write still runs.
            recording.on_disk_ = std::max(recording.on_disk_, version);
            // A new record since the snapshot has lines of its own, and is written whole next.
            if (recording.rewrites_ == rewrites) {
                // Only the lines taken into this write are dropped, from the front; lines queued
                // since then stay.
                const auto taken = std::min(taken_lines, recording.pending_.size());
                recording.pending_.erase(recording.pending_.begin(),
                                         recording.pending_.begin() + static_cast<std::ptrdiff_t>(taken));
                if (whole) recording.rewrite_ = false;
            }
            // A whole write leaves no `set` lines on disk; an append adds any it carried.
            recording.amended_on_disk_ = !whole && (recording.amended_on_disk_ || amends);
            // After failures, the first success is told with no reason.
            tell = recording.failure_.has_value();
            recording.failure_.reset();
        }
    }
    // The callback runs outside `mutex_`, so it may call back into the recording.
    if (tell && recording.told_) recording.told_(told);
    if (failed) {
        const std::string cause = system_error_text(*failed);
        const std::string what = !draft ? "remove" : "write";
        store_log(log, StoreLogLevel::Error, "Failed to " + what + " unsaved recorded steps: " + cause);
        return std::unexpected("Failed to " + what + " unsaved recorded steps: " + cause);
    }
    return true;
}

// The record is held as read back, counted as already written, and marked as an earlier session's,
// so another editor's record cannot overwrite it unasked.
void UnsavedRecording::hold_taken(Json record) {
    std::lock_guard lock(mutex_);
    draft_ = std::make_shared<Json>(std::move(record));
    session_ = 0;
    recorded_ = 0;
    recorded_lines_.clear();
    pending_.clear();
    // The file holds it already, though not as its first line: whatever changes next rewrites it.
    rewrite_ = true;
    on_disk_ = ++version_;
    from_earlier_ = true;
    earlier_waits_on_disk_ = false;
}

std::expected<Json, std::string> read_unsaved_recording_file(const std::filesystem::path& path,
                                                             const RecordingGrouping& grouping,
                                                             const StoreLog& log) {
    auto text = read_whole_file(path);
    if (!text) return std::unexpected(std::move(text.error()));
    const std::string_view all = *text;
    // The first line ends at the first newline, or at the end of the text when there is none.
    const std::size_t first_end = std::min(all.find('\n'), all.size());
    auto first = read_line(all.substr(0, first_end));
    if (!first || !is_recovery_record(*first)) {
        // The repaired text is parsed again only to get the parser's message; if it parses, the
        // line is simply not a draft.
        auto value = read_from_text<Json>(valid_utf8(std::string(all.substr(0, first_end))));
        if (!value) return std::unexpected(std::move(value.error().message));
        return std::unexpected(std::string("not a recorded macro's draft"));
    }
    Json record = std::move(*first);
    Json events = Json::array();
    bool recorded = false;
    std::size_t line_number = 1;
    for (std::size_t position = first_end + 1; position < all.size();) {
        ++line_number;
        const std::size_t end = all.find('\n', position);
        // A last line with no newline is taken as an append that was cut short, and is dropped.
        if (end == std::string_view::npos) {
            store_log(log, StoreLogLevel::Warn,
                      fmt::format("{}: line {} was cut short and is left out", path.string(), line_number));
            break;
        }
        const auto line = read_line(all.substr(position, end - position));
        position = end + 1;
        // Replay stops at the first line that cannot be read; what came before is kept.
        if (!line || !line->is_object()) {
            store_log(log, StoreLogLevel::Warn,
                      fmt::format("{}: line {} cannot be read; it and what follows are left out",
                                  path.string(), line_number));
            break;
        }
        if (const auto set = line->find("set"); set != line->end() && set->is_object()) {
            record.merge_patch(*set);
            continue;
        }
        const auto from = line->find("from");
        const auto added = line->find("events");
        // Lines with neither `set` nor a valid `from`/`events` pair are skipped.
        if (from == line->end() || !from->is_number_unsigned() || added == line->end() || !added->is_array())
            continue;
        const auto start = from->get<std::uint64_t>();
        // A tail that starts past the events so far would leave a gap, so replay stops.
        if (start > events.size()) {
            store_log(log, StoreLogLevel::Warn,
                      fmt::format("{}: line {} starts past the events before it; it and what follows are "
                                  "left out",
                                  path.string(), line_number));
            break;
        }
        // With 5 events held, a tail from 3 with 4 events gives 7: events 3 and 4 are replaced.
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(start), events.end());
        for (auto& event : *added)
            events.push_back(std::move(event));
        recorded = true;
    }
    // Checked again because a `set` line may have removed or retyped a required field.
    if (!is_recovery_record(record)) return std::unexpected(std::string("not a recorded macro's draft"));
    if (recorded && records(record)) {
        // Without a grouping, or when it answers something other than an object, the raw events
        // are kept with an empty `groupedEvents`.
        Json grouped = grouping ? grouping(events) : Json();
        if (!grouped.is_object()) {
            grouped = Json::object();
            grouped["events"] = std::move(events);
            grouped["groupedEvents"] = Json::array();
        }
        record[std::string(kRecordingKey)] = std::move(grouped);
    }
    return record;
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
    // With no file, the record held in memory is answered, or null when none is held.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return std::unexpected("Failed to read " + path.string() + ": " + system_error_text(errno));
        taken.record = recording.held().value_or(Json());
    } else if (auto loaded = read_draft_file(path, recording.grouping(), log); !loaded) {
        // A file that cannot be read is moved aside, and the memory's record is answered in its
        // place.
        taken.unreadable = set_aside_unreadable(path, loaded.error(), clock, log);
        taken.record = recording.held().value_or(Json());
    } else {
        taken.record = *loaded;
        // The loaded record becomes the held one, marked as an earlier session's.
        recording.hold_taken(std::move(*loaded));
    }
    // The set-aside drafts are gathered in every case, even when the live draft could not be read.
    take_set_aside(*directory, taken, recording.grouping(), clock, log);
    return taken;
}

std::expected<Json, std::string> restore_set_aside_recording(const EnvironmentLookup& environment,
                                                             UnsavedRecording& recording,
                                                             std::string_view file, const WallClock& clock,
                                                             const StoreLog& log) {
    // Only names of the set-aside pattern are accepted, so other files in the directory cannot be
    // restored.
    if (!set_aside_order(file)) return std::unexpected(fmt::format("No set-aside steps are named {}", file));
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    UnsavedRecording::Writing mark(recording);
    std::lock_guard file_lock(recording.file_mutex_);
    bool held = false;
    {
        std::lock_guard lock(recording.mutex_);
        // Refused while the page holds a record of its own; a record from an earlier session may
        // give way.
        if (recording.draft_ && !recording.from_earlier_)
            return std::unexpected(std::string("Other unsaved recorded steps are kept now"));
        held = recording.draft_ != nullptr;
    }
    const auto source = *directory / std::string(file);
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0)
        return std::unexpected("Failed to read " + source.string() + ": " + system_error_text(errno));
    auto record = read_draft_file(source, recording.grouping(), log);
    if (!record) {
        const auto aside = set_aside_unreadable(source, record.error(), clock, log);
        return std::unexpected(fmt::format("The steps cannot be read ({}); the file was moved to {}",
                                           record.error(), aside.string()));
    }
    const auto path = draft_path(*directory);
    if (::lstat(path.c_str(), &status) == 0) {
        // What lies in the draft's place waits for an answer of its own, unless it cannot be read.
        const bool readable =
            S_ISREG(status.st_mode) && (held || read_draft_file(path, recording.grouping(), log).has_value());
        auto aside = move_aside(path, clock, readable ? Aside::Draft : Aside::Unreadable);
        if (!aside) return std::unexpected("Failed to move aside " + path.string() + ": " + aside.error());
        store_log(log, StoreLogLevel::Info, "Moved " + path.string() + " aside to " + aside->string());
    }
    // The restored file takes the draft's own name, so later writes append to it.
    if (std::rename(source.c_str(), path.c_str()) != 0)
        return std::unexpected("Failed to restore " + source.string() + ": " + system_error_text(errno));
    store_log(log, StoreLogLevel::Info, "Restored unsaved recorded steps from " + source.string());
    // Held as an earlier session's record, so it waits for the user's answer like any draft found
    // at start.
    recording.hold_taken(*record);
    return std::move(*record);
}

std::expected<void, std::string> discard_set_aside_recording(const EnvironmentLookup& environment,
                                                             UnsavedRecording& recording,
                                                             std::string_view file, const StoreLog& log) {
    // Only names of the set-aside pattern are accepted, so only set-aside drafts can be removed.
    if (!set_aside_order(file)) return std::unexpected(fmt::format("No set-aside steps are named {}", file));
    auto directory = get_recovery_dir(environment);
    if (!directory) return std::unexpected(std::move(directory.error()));
    UnsavedRecording::Writing mark(recording);
    std::lock_guard file_lock(recording.file_mutex_);
    const auto path = *directory / std::string(file);
    // A file that is already gone counts as discarded.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected("Failed to remove " + path.string() + ": " + system_error_text(errno));
    store_log(log, StoreLogLevel::Info, "Discarded unsaved recorded steps " + path.string());
    return {};
}

}  // namespace pelliquart
