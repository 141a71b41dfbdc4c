// The editor's recorded steps that no save has kept, as the main page last sent them. Held in memory while
// the application runs, so that a quit that cannot ask the page first (a signal, the session ending) can
// still put them aside as a recovery file of their own; the next start takes them back once.
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "store/data_directory.h"
#include "store/store_log.h"

namespace pelliquart {

// The recovery file's name: apart from the pages' crash records, which a clean-up may remove at any time.
inline constexpr std::string_view kUnsavedRecordingFile = "unsaved-recording";

class UnsavedRecording {
  public:
    // Null forgets what was held: the steps were saved or the user let them go.
    void keep(Json draft);
    std::optional<Json> held() const;

  private:
    mutable std::mutex mutex_;
    std::optional<Json> draft_;
};

// Writes what is held as the recovery file, replacing an older one; answers whether there was anything to
// write.
std::expected<bool, std::string> put_aside_unsaved_recording(const EnvironmentLookup& environment,
                                                             const UnsavedRecording& recording,
                                                             const StoreLog& log);

// The steps left unsaved by an earlier quit (null when there are none), removed from the folder so that they
// are offered once. They are held again until the page says otherwise, so a quit before the user has
// answered puts them aside once more. Without a file, what an earlier page of this process left held.
std::expected<Json, std::string> take_unsaved_recording(const EnvironmentLookup& environment,
                                                        UnsavedRecording& recording, const StoreLog& log);

}  // namespace pelliquart
