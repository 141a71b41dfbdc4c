#include "app/recording_during_run.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runs/run_manager.h"

namespace pelliquart {

automation::RecordingStartRefusal recording_refusal_during_runs(std::function<runs::RunPhase()> phase) {
    return {[phase = std::move(phase)]() -> std::optional<std::string> {
        switch (phase()) {
            case runs::RunPhase::Countdown:
            case runs::RunPhase::Running:
            case runs::RunPhase::Paused:
                return std::string(automation::recording_while_run_text);
            case runs::RunPhase::Idle:
            case runs::RunPhase::Completed:
                break;
        }
        return std::nullopt;
    }};
}

void refuse_recording_during_runs(App& app) {
    // Weak: the refusal does not keep the run manager, and its threads, alive past the state's teardown.
    std::weak_ptr<runs::RunManager> runs = app.state().get<runs::RunManager>();
    if (runs.expired()) return;
    app.state().manage(
        std::make_shared<automation::RecordingStartRefusal>(recording_refusal_during_runs([runs] {
            auto manager = runs.lock();
            return manager ? manager->get_run_status().status : runs::RunPhase::Idle;
        })));
}

}  // namespace pelliquart
