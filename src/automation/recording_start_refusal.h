// What outside the engine may keep a recording from starting. The application's composition manages one when
// something else (a run) would clash with a recording; the start asks it before anything moves.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pelliquart::automation {

// Why a recording does not start while a run is under way: the run's playback would post into the capture.
inline constexpr std::string_view recording_while_run_text = "Cannot start recording while a run is active";

struct RecordingStartRefusal {
    // Why no recording may start now, or nothing. Answers at once.
    std::function<std::optional<std::string>()> reason;
    // The lock that the clashing side's start holds over its own check and start. The recording's start holds
    // it from the reason's answer until the engine is Recording, so that of two starts at one moment exactly
    // one goes ahead. Null: nothing to share.
    std::shared_ptr<std::mutex> start_lock;
};

}  // namespace pelliquart::automation
