// A recording asked for while a run is under way: refused with the text the editor shows, and started again
// once the run has ended. Guards against a start that opens the capture under a run's countdown, pause or
// wait between macros, after which the run fails to play.
#include "app/recording_during_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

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

// Busy for `span`, without giving up the processor: lines up the two starts at a chosen distance.
void spin_for(std::chrono::microseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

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

// The recorder beside the real run manager, wired as the composition wires them, and a run that counts down.
struct RecorderBesideRuns : Recorder {
    std::shared_ptr<runs::RunManager> run_manager;
    runs::RunStartRequest request;

    RecorderBesideRuns() {
        runs::create_run_manager(commands.app());
        refuse_recording_during_runs(commands.app());
        run_manager = commands.app().state().get<runs::RunManager>();
        request.sequence.push_back({"m1", "One", {MacroEvent{}}});
        request.countdown_secs = 30;
    }
};

// A run's countdown keeps the recording from starting, the run's stop lets it start.
TEST(RecordingDuringRun, TheRunManagersCountdownRefusesUntilTheRunStops) {
    RecorderBesideRuns recorder;
    auto& run_manager = recorder.run_manager;
    ASSERT_NE(run_manager, nullptr);
    ASSERT_TRUE(run_manager->start_run(recorder.request));
    ASSERT_EQ(run_manager->get_run_status().status, runs::RunPhase::Countdown);
    EXPECT_EQ(recorder.commands.call("start_recording"), error(refusal));

    run_manager->stop_run();
    const auto started = recorder.commands.call("start_recording");
    EXPECT_TRUE(started) << started.error();
    EXPECT_TRUE(recorder.commands.call("stop_recording"));
}

// A run's start and a recording's start sent at one moment: exactly one goes ahead, and the other answers
// its refusal. Guards against two starts that each check the other before either has started, after which
// the run counts down over the recording and fails to play. The run's start is moved across the span in
// which the recording's start checks and starts, from before it to after it.
TEST(RecordingDuringRun, OfARunAndARecordingStartedAtOnceExactlyOneGoesAhead) {
    RecorderBesideRuns recorder;
    auto& run_manager = recorder.run_manager;
    ASSERT_NE(run_manager, nullptr);

    const std::string run_refusal(automation::playback_while_recording_text);
    int runs_won = 0;
    int recordings_won = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::latch line_up(2);
        std::expected<runs::RunStatus, std::string> run;
        shell::Reply::Answer recording;
        std::thread run_side([&] {
            line_up.arrive_and_wait();
            spin_for(std::chrono::microseconds(trial % 100 * 20));
            run = run_manager->start_run(recorder.request);
        });
        std::thread recording_side([&] {
            line_up.arrive_and_wait();
            recording = recorder.commands.call("start_recording");
        });
        run_side.join();
        recording_side.join();

        SCOPED_TRACE(trial);
        ASSERT_NE(run.has_value(), recording.has_value()) << "both or neither started";
        if (run) {
            ++runs_won;
            EXPECT_EQ(recording, error(refusal));
            run_manager->stop_run();
        } else {
            ++recordings_won;
            EXPECT_EQ(run.error(), run_refusal);
            EXPECT_TRUE(recorder.commands.call("stop_recording"));
        }
    }
    // Both sides won some trials: the starts did meet.
    EXPECT_GT(runs_won, 0);
    EXPECT_GT(recordings_won, 0);
}

}  // namespace
}  // namespace pelliquart::testing
