// The editor's recorded steps that no save has kept, as the main page last sent them, and the recording under
// way that joins them. They are kept in a recovery file of their own, a journal: its first line is the record
// as the page sent it, and each later line adds what changed since (a few fields of the record, or the events
// recorded since the last line), appended and synced, so that a write costs what changed and a kill at any
// point loses nothing that reached the disk. The file is rewritten whole (replaced, never written through)
// when the page sends a new record, and at a quit that finds it holding changes; it is removed only when the
// page says the steps were saved or let go; the next start offers it until the user answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "store/data_directory.h"
#include "store/recovery_files.h"
#include "store/store_log.h"
#include "store/wall_clock.h"

namespace pelliquart {

// 4 GiB: about thirty hours of a recording at its busiest. A longer file is not read; it is set aside and
// told of, as any file that cannot be read.
inline constexpr std::uint64_t kMaxUnsavedRecordingFileBytes = std::uint64_t(4) << 30;

// Groups a recording's events (a JSON array in the order they were recorded) into the record's `recording`
// member as a stop gives it: {"events": ..., "groupedEvents": ...}. Grouping is the engine's; the application
// hands it in. Without it the events are kept ungrouped and the page makes one step of them.
using RecordingGrouping = std::function<Json(const Json& events)>;

// Told when unsaved steps can no longer be written (with the reason, as the system words it) and when they
// can again (nothing): once per change, not at every write.
using DraftSafetyTold = std::function<void(const std::optional<std::string>& failure)>;

// The events recorded since the last that was kept: `from` is the index of the first of them in the
// recording (below the count kept when the recording's end was taken back, as the stop key's modifiers are),
// `events` their JSON array.
struct RecordedTail {
    std::uint64_t session = 0;
    std::size_t from = 0;
    std::size_t count = 0;
    std::string events;
};

// A write brings the file up to what is held; a compaction also folds the changes of fields that the file
// holds as lines of their own into its first line.
enum class DraftWrite { Changes, Compact };

// A draft that still waited for the user's answer when other steps needed its place: it lies beside that
// place as `unsaved-recording-<date>-<time>.json` (UTC, the time it was set aside) until the user answers.
struct SetAsideRecording {
    std::string file;  // its name in the recovery folder
    Json record;
};

struct TakenRecording {
    Json record;  // null when nothing is to be offered
    // Where a file that could not be read was moved to (its old place when it could not be moved).
    std::optional<std::filesystem::path> unreadable;
    // Offered after `record`, the latest set aside first.
    std::vector<SetAsideRecording> set_aside;
    // Set-aside files that could not be read, where they were moved to.
    std::vector<std::filesystem::path> unreadable_set_aside;
};

class UnsavedRecording {
  public:
    // Set once at the start, before any page can send.
    void set_grouping(RecordingGrouping grouping) { grouping_ = std::move(grouping); }
    void set_safety_told(DraftSafetyTold told) { told_ = std::move(told); }
    const RecordingGrouping& grouping() const { return grouping_; }

    // What the page sends: its editor's record, or null once the steps were saved or let go. A record whose
    // `recordingUnderWay` is true belongs to an editor that records; the recording so far joins it.
    void keep(Json draft);
    // A change of a few fields of the held record (a JSON merge patch: null removes a member), journaled as
    // such. A change that makes it another editor's record, or starts or ends its recording, is kept as a new
    // record. Refused when nothing is held.
    std::expected<void, std::string> amend(const Json& changes);
    // Which recording's events are kept, and how many: where its next tail starts.
    struct RecordedMark {
        std::uint64_t session = 0;
        std::size_t count = 0;
    };
    RecordedMark recorded_mark() const;
    // The events recorded since the last tail, joining the held record while its editor records. Answers
    // whether they were taken; a tail that adds nothing is not.
    bool keep_recorded_events(RecordedTail tail);
    std::optional<Json> held() const;
    // Without copying what is held.
    bool holding() const;
    // The held record's editor records.
    bool recording() const;
    // A write of the file is under way: storage work that a quit waits for.
    bool writing() const { return writes_.load() > 0; }
    // Why the last write failed, while no write has succeeded since.
    std::optional<std::string> failure() const;

    // Marks what leads up to a write (taking the recording's latest events) as the write's own storage work.
    class Writing {
      public:
        explicit Writing(UnsavedRecording& recording) : writes_(recording.writes_) { ++writes_; }
        ~Writing() { --writes_; }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

      private:
        std::atomic<int>& writes_;
    };

  private:
    friend std::expected<bool, std::string> write_unsaved_recording(const EnvironmentLookup&,
                                                                    UnsavedRecording&, const WallClock&,
                                                                    const StoreLog&, DraftWrite);
    friend std::expected<TakenRecording, std::string> take_unsaved_recording(const EnvironmentLookup&,
                                                                             UnsavedRecording&,
                                                                             const WallClock&,
                                                                             const StoreLog&);
    friend std::expected<Json, std::string> restore_set_aside_recording(const EnvironmentLookup&,
                                                                        UnsavedRecording&, std::string_view,
                                                                        const WallClock&, const StoreLog&);
    friend std::expected<void, std::string> discard_set_aside_recording(const EnvironmentLookup&,
                                                                        UnsavedRecording&, std::string_view,
                                                                        const StoreLog&);

    // Holds a record read from the file in the draft's place, which the file holds already.
    void hold_taken(Json record);

    struct PendingLine {
        std::string text;
        bool amends = false;  // a change of fields, which a compaction folds into the first line
    };
    void replace_locked(std::optional<Json> draft);

    mutable std::mutex mutex_;
    // Shared with a write that turns it into text outside the lock; a change copies it first if so.
    std::shared_ptr<Json> draft_;
    // The recording under way: which one, how many of its events are kept, and its journal lines, which a
    // rewrite of the file carries over.
    std::uint64_t session_ = 0;
    std::size_t recorded_ = 0;
    std::vector<std::string> recorded_lines_;
    // Journal lines not yet on the disk, in order; and whether the file must be written whole instead.
    std::vector<PendingLine> pending_;
    bool rewrite_ = true;
    std::uint64_t rewrites_ = 0;  // counts the records that replaced the file's first line
    // The file holds changes of fields that a compaction would fold into its first line.
    bool amended_on_disk_ = false;
    std::uint64_t version_ = 0;  // counts the changes
    std::uint64_t on_disk_ = 0;  // the change that the file holds
    // What is held is a file that an earlier session left and the user has not answered yet: another draft
    // moves it aside rather than writing over it.
    bool from_earlier_ = false;
    bool earlier_waits_on_disk_ = false;
    std::optional<std::string> failure_;
    RecordingGrouping grouping_;
    DraftSafetyTold told_;
    std::mutex file_mutex_;  // one writer of the file at a time
    std::atomic<int> writes_{0};
};

// Brings the file up to what is held: appends the changes since the last write and syncs them, or writes it
// whole (replace-rename, after moving aside anything in its place that is no regular file) when the page sent
// a new record, or removes it when nothing is held. Nothing is written when nothing changed. Answers whether
// the file changed. A failure is told once through the safety hook, and so is the first write after it that
// succeeds.
std::expected<bool, std::string> write_unsaved_recording(const EnvironmentLookup& environment,
                                                         UnsavedRecording& recording, const WallClock& clock,
                                                         const StoreLog& log,
                                                         DraftWrite kind = DraftWrite::Changes);

// At a quit: the file is brought up to date and compacted.
inline std::expected<bool, std::string> put_aside_unsaved_recording(const EnvironmentLookup& environment,
                                                                    UnsavedRecording& recording,
                                                                    const WallClock& clock,
                                                                    const StoreLog& log) {
    return write_unsaved_recording(environment, recording, clock, log, DraftWrite::Compact);
}

// One draft file read back into the record the page offers: its first line, with each complete later line
// applied in order. The recorded events join the record under `recording`, grouped by `grouping`. A last line
// cut short by a kill, and anything after a line that cannot be read, is left out; the error is why the file
// is no draft at all.
std::expected<Json, std::string> read_unsaved_recording_file(const std::filesystem::path& path,
                                                             const RecordingGrouping& grouping,
                                                             const StoreLog& log);

// The steps an earlier session left unsaved, held again so that a quit before the user has answered keeps
// them; the file stays until the page sends what replaces it. A file that cannot be read as such steps is
// moved aside under its name with the time and `.unreadable`, so that it is told of once. Without a file,
// what an earlier page of this process left held. With them, each set-aside draft, which stays where it is
// until the user restores or discards it.
std::expected<TakenRecording, std::string> take_unsaved_recording(const EnvironmentLookup& environment,
                                                                  UnsavedRecording& recording,
                                                                  const WallClock& clock,
                                                                  const StoreLog& log);

// Restore of a set-aside draft: it takes the draft's place and is held as a taken one, and answered. A draft
// in that place that still waits for its own answer is set aside first, so that neither is lost. Refused
// while the page's own steps are held there.
std::expected<Json, std::string> restore_set_aside_recording(const EnvironmentLookup& environment,
                                                             UnsavedRecording& recording,
                                                             std::string_view file, const WallClock& clock,
                                                             const StoreLog& log);

// Discard of a set-aside draft: its file is removed.
std::expected<void, std::string> discard_set_aside_recording(const EnvironmentLookup& environment,
                                                             UnsavedRecording& recording,
                                                             std::string_view file, const StoreLog& log);

}  // namespace pelliquart
