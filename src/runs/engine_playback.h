// The run manager's playback and cancel services over the automation engine: each entry is played by the
// engine's playback with the run's pause switch and callbacks, and a stop cancels the engine's playback.
#pragma once

#include <functional>
#include <memory>

#include "automation/manager.h"
#include "runs/run_manager.h"

namespace pelliquart::runs {

PlayEntry play_with_engine(std::shared_ptr<automation::Manager> engine);
std::function<void()> cancel_engine_playback(std::shared_ptr<automation::Manager> engine);

}  // namespace pelliquart::runs
