// A recording asked for while a run is under way: refused with the text the editor shows, and started again
// once the run has ended. Guards against a start that opens the capture under a run's countdown, pause or
// wait between macros, after which the run fails to play.
#include "app/recording_during_run.h"

#include <gtest/gtest.h>

#include "automation/automation_commands.h"
#include "automation/recording_commands.h"
#include "runs/run_commands.h"
#include "runs/run_manager.h"
#include "support/command_fixture.h"
#include "support/fake_platform.h"

namespace pelliquart::testing {
namespace {

CommandRegistry recording_registry() {
    CommandRegistry registry;
    automation::register_automation_commands(registry);
    automation::register_recording_commands(registry);
    return registry;
}

// The recording commands over the fake platform, with the engine ready.
struct Recorder {
    std::shared_ptr<platform::SteadyClock> clock = std::make_shared<platform::SteadyClock>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(*clock);
    CommandFixture commands{recording_registry()};

    Recorder() {
        commands.app().state().manage<platform::Platform>(platform);
        automation::create_automation_manager(commands.app());
        EXPECT_TRUE(commands.call("initialize_automation_engine"));
    }
};

const std::string refusal(automation::recording_while_run_text);

TEST(RecordingDuringRun, RefusedWhileTheRunIsUnderWay) {
    struct Case {
        std::string name;
        runs::RunPhase phase;
        bool refused;
    };
    const Case cases[] = {
        {"counting down", runs::RunPhase::Countdown, true},
        // A run waiting between its macros is in this phase too.
        {"running", runs::RunPhase::Running, true},
        {"paused", runs::RunPhase::Paused, true},
        {"no run", runs::RunPhase::Idle, false},
        {"a finished run", runs::RunPhase::Completed, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        recorder.commands.app().state().manage(std::make_shared<automation::RecordingStartRefusal>(
            recording_refusal_during_runs([phase = test.phase] { return phase; })));
        const auto started = recorder.commands.call("start_recording");
        if (test.refused) {
            EXPECT_EQ(started, error(refusal));
            EXPECT_EQ(recorder.platform->captures_opened(), 0);
        } else {
            EXPECT_TRUE(started) << started.error();
            EXPECT_TRUE(recorder.commands.call("stop_recording"));
        }
    }
}

// The composition's wiring over the real run manager: a run's countdown keeps the recording from starting,
// the run's stop lets it start.
TEST(RecordingDuringRun, TheRunManagersCountdownRefusesUntilTheRunStops) {
    Recorder recorder;
    App& app = recorder.commands.app();
    runs::create_run_manager(app);
    refuse_recording_during_runs(app);
    auto run_manager = app.state().get<runs::RunManager>();
    ASSERT_NE(run_manager, nullptr);

    runs::RunStartRequest request;
    request.sequence.push_back({"m1", "One", {MacroEvent{}}});
    request.countdown_secs = 30;
    ASSERT_TRUE(run_manager->start_run(request));
    ASSERT_EQ(run_manager->get_run_status().status, runs::RunPhase::Countdown);
    EXPECT_EQ(recorder.commands.call("start_recording"), error(refusal));

    run_manager->stop_run();
    const auto started = recorder.commands.call("start_recording");
    EXPECT_TRUE(started) << started.error();
    EXPECT_TRUE(recorder.commands.call("stop_recording"));
}

}  // namespace
}  // namespace pelliquart::testing
