// Keeps recordings and runs apart from the recording's side: a recording asked for while a run counts down,
// plays, is paused or waits between its macros is refused, since the run's playback would post into it. (The
// run's side refuses a run during a recording on its own.) Both starts check and start under the run
// manager's start lock, so that two starts at one moment never both go ahead.
#pragma once

#include <functional>

#include "automation/recording_start_refusal.h"
#include "commands/app.h"
#include "runs/run_records.h"

namespace pelliquart {

// The refusal over `phase`, which answers the run's phase at the moment of the start.
automation::RecordingStartRefusal recording_refusal_during_runs(std::function<runs::RunPhase()> phase);

// Manages the refusal, with the start lock, over the managed run manager; without one, nothing is managed and
// recordings start.
void refuse_recording_during_runs(App& app);

}  // namespace pelliquart
