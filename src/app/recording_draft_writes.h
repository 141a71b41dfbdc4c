// A recording under way is unsaved steps like any other: while the editor that records has handed its draft
// over, the recording so far joins that draft and is written every few seconds, so that a kill loses at most
// those seconds; a quit that cannot ask writes it once more.
#pragma once

#include <chrono>

#include "commands/app.h"

namespace pelliquart {

// 3 s: a kill loses at most this much of a recording; a long recording's write takes well under it.
inline constexpr std::chrono::seconds recording_draft_period{3};

// Starts the writes on the application's run time; they end with it.
void write_recording_draft_while_recording(App& app);

// Takes the recording so far into the held draft now, when its editor records: answers whether it did.
bool take_recording_so_far(App& app);

}  // namespace pelliquart
