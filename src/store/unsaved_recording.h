// The editor's recorded steps that no save has kept, as the main page last sent them. They are written to a
// recovery file of their own whenever they change, so that a kill at any point loses nothing that reached the
// disk, and written once more at a quit when the last change has not reached it yet. The file is removed only
// when the page says the steps were saved or let go; the next start offers it until the user answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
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

// As long as the longest message a page can send: a draft whose macro the store would take is never refused.
inline constexpr std::size_t kMaxUnsavedRecordingBytes = std::size_t(256) << 20;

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
    // What the page sends: its editor's record, or null once the steps were saved or let go. A record whose
    // `recordingUnderWay` is true belongs to an editor that records; the recording so far joins it.
    void keep(Json draft);
    // The recording under way as far as it has come, as JSON text (its events and steps); it is written with
    // the held record while that record's editor records. Answers whether it was taken.
    bool keep_recording_so_far(std::string recorded);
    std::optional<Json> held() const;
    // Without copying what is held.
    bool holding() const;
    // The held record's editor records.
    bool recording() const;
    // A write of the file is under way: storage work that a quit waits for.
    bool writing() const { return writes_.load() > 0; }

    // Marks what leads up to a write (taking a long recording so far) as the write's own storage work.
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
                                                                    const StoreLog&);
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

    mutable std::mutex mutex_;
    std::optional<Json> draft_;
    std::string recording_so_far_;
    std::uint64_t version_ = 0;  // counts the changes
    std::uint64_t on_disk_ = 0;  // the change that the file holds
    // What is held is a file that an earlier session left and the user has not answered yet: another draft
    // moves it aside rather than writing over it.
    bool from_earlier_ = false;
    bool earlier_waits_on_disk_ = false;
    std::mutex file_mutex_;  // one writer of the file at a time
    std::atomic<int> writes_{0};
};

// Brings the file up to what is held: writes it (replace-rename, after moving aside anything in its place
// that is no regular file), or removes it when nothing is held. Answers whether the file changed.
std::expected<bool, std::string> write_unsaved_recording(const EnvironmentLookup& environment,
                                                         UnsavedRecording& recording, const WallClock& clock,
                                                         const StoreLog& log);

// At a quit: the same, under its own name for the call sites that read it.
inline std::expected<bool, std::string> put_aside_unsaved_recording(const EnvironmentLookup& environment,
                                                                    UnsavedRecording& recording,
                                                                    const WallClock& clock,
                                                                    const StoreLog& log) {
    return write_unsaved_recording(environment, recording, clock, log);
}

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
