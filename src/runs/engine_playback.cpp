/*
 * Adapts the shared automation engine to the run manager's playback and cancel services. Each
 * returned callable holds the engine's shared pointer, so the engine lives as long as the callable
 * does.
 */
#include "runs/engine_playback.h"

#include <utility>

#include "automation/playback.h"

namespace pelliquart::runs {

PlayEntry play_with_engine(std::shared_ptr<automation::Manager> engine) {
    return [engine = std::move(engine)](
               std::vector<MacroEvent> events, automation::PauseFlag pause,
               automation::PlaybackCallbacks callbacks) -> std::expected<void, std::string> {
        // Only success or failure counts; the result's message is not read.
        auto played =
            automation::play_events(*engine, std::move(events), std::move(pause), std::move(callbacks));
        // On failure the engine's error text is moved into the returned error. On success the
        // played result is dropped and an empty success is returned.
        if (!played) return std::unexpected(std::move(played.error()));
        return {};
    };
}

std::function<void()> cancel_engine_playback(std::shared_ptr<automation::Manager> engine) {
    return [engine = std::move(engine)] { engine->cancel_playback(); };
}

}  // namespace pelliquart::runs
