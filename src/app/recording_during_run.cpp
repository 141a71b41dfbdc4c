#include "app/recording_during_run.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runs/run_manager.h"

namespace pelliquart {

automation::RecordingStartRefusal recording_refusal_during_runs(std::function<runs::RunPhase()> phase) {
    automation::RecordingStartRefusal refusal;
    refusal.reason = [phase = std::move(phase)]() -> std::optional<std::string> {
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
    };
    return refusal;
}

void refuse_recording_during_runs(App& app) {
    // Weak: the refusal does not keep the run manager, and its threads, alive past the state's teardown.
    const auto managed = app.state().get<runs::RunManager>();
    if (!managed) return;
    std::weak_ptr<runs::RunManager> runs = managed;
    auto refusal = recording_refusal_during_runs([runs] {
        auto manager = runs.lock();
        return manager ? manager->get_run_status().status : runs::RunPhase::Idle;
    });
    // One lock over both starts: a run's start and a recording's at one moment never both go ahead.
    refusal.start_lock = managed->start_lock();
    app.state().manage(std::make_shared<automation::RecordingStartRefusal>(std::move(refusal)));
}

}  // namespace pelliquart
