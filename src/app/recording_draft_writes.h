// A recording under way is unsaved steps like any other: while the editor that records has handed its draft
// over, the events recorded since the last write join that draft's journal every few seconds, so that a kill
// loses at most those seconds; a quit that cannot ask takes the last of them. A draft that can no longer be
// written is told to the main page, and so is the first write that succeeds again.
#pragma once

#include <chrono>

#include "commands/app.h"

namespace pelliquart {

// 3 s: a kill loses at most this much of a recording; a write adds only what these seconds recorded.
inline constexpr std::chrono::seconds recording_draft_period{3};

// Told to every window when unsaved steps can no longer be written, and when they can again:
// {"safe": false, "reason": "No space left on device"} or {"safe": true}.
inline constexpr std::string_view unsaved_steps_safety_event = "unsaved-steps-safety";

// Hands the held draft what it needs from the rest of the application (the engine's grouping of recorded
// events, the event that tells the page about failed writes), and starts the writes on the application's run
// time; they end with it.
void write_recording_draft_while_recording(App& app);

// Once the engine is made: a recording's stop first takes the events recorded since the last write into the
// held draft.
void keep_recording_stops_in_the_draft(App& app);

// Takes the events recorded since the last write into the held draft now, when its editor records: answers
// whether there were any.
bool take_recording_so_far(App& app);

}  // namespace pelliquart
