/*
 * These tests drive the run manager over the real automation engine, through the play_with_engine
 * and cancel_engine_playback adapters, with a fake platform and a stepped virtual clock. The
 * fixture sends the manager's posts to a RunTrace. It also turns what the platform received into
 * lines stamped with virtual milliseconds. The tests check that entries play on their recorded
 * times, that a pause and then a stop cancel the engine so a new run plays at once, and that a
 * long pause moves the run-duration deadline.
 */
#include "runs/engine_playback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "runs/run_trace.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"

namespace pelliquart::runs {
namespace {

using namespace std::chrono_literals;
using pelliquart::testing::FakePlatform;
using pelliquart::testing::LogCapture;
using pelliquart::testing::PostedEvent;
using pelliquart::testing::RunTrace;
using pelliquart::testing::SteppedClock;
using ::testing::ElementsAre;

// Type 10 with a key code; the expectations below show each such event reaching the platform as a
// press and a release in the same millisecond.
MacroEvent key_down(double time, std::uint32_t key_code) {
    MacroEvent event;
    event.time = time;
    event.type = 10;
    event.key_code = key_code;
    return event;
}

// Type 1 with click type "left"; below, each one reaches the platform as mouse type 1 and then 2
// at the same point and millisecond.
MacroEvent left_click(double time, double x, double y) {
    MacroEvent event;
    event.time = time;
    event.type = 1;
    event.x = x;
    event.y = y;
    event.click_type = "left";
    return event;
}

// The run manager over the real engine, on the fake platform and the stepped clock.
struct EngineRunFixture {
    LogCapture log;
    // Members are built in order of declaration, so the clock has to come before the platform and
    // the trace, which both bind to *clock when they are constructed.
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(*clock);
    std::shared_ptr<automation::Manager> engine;
    RunTrace trace{*clock};
    std::unique_ptr<RunManager> manager;

    EngineRunFixture() {
        engine =
            std::make_shared<automation::Manager>(automation::EngineServices{platform, clock, {}}, nullptr);
        // The platform is marked trusted before the engine is initialised, and initialisation is
        // expected to succeed.
        platform->set_trusted(true);
        EXPECT_TRUE(engine->initialize_engine());
        // The manager plays and cancels through adapters over the same engine, and each post goes
        // to the trace, stamped with the clock's time.
        manager = std::make_unique<RunManager>(RunServices{clock,
                                                           play_with_engine(engine),
                                                           cancel_engine_playback(engine),
                                                           [this](RunPost post) { trace.add_post(post); },
                                                           {}});
    }
    // Stopping, then giving 60 s of virtual time, lets any entry still playing return before the
    // manager is destroyed.
    ~EngineRunFixture() {
        manager->stop_run();
        clock->run_for(60s);
        manager.reset();
    }

    // Runs the clock to an absolute time from its epoch; it does not add ms to the current time.
    void at(long long ms) { clock->run_until(SteppedClock::TimePoint(std::chrono::milliseconds(ms))); }

    // What reached the platform, in milliseconds of virtual time.
    std::vector<std::string> input() const {
        std::vector<std::string> lines;
        for (const PostedEvent& posted : platform->posted()) {
            // The platform's timestamp counted from the clock's epoch, on the same scale as the
            // trace's lines.
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(posted.at.time_since_epoch()).count();
            switch (posted.kind) {
                case PostedEvent::Kind::Key:
                    lines.push_back(
                        fmt::format("{} key {} {}", ms, posted.key_code,
                                    posted.direction == platform::KeyDirection::Down ? "down" : "up"));
                    break;
                case PostedEvent::Kind::Mouse:
                    // The mouse type is printed as its integer value, which the tests below
                    // compare as 1 and 2.
                    lines.push_back(fmt::format("{} mouse {} at {},{}", ms,
                                                static_cast<int>(posted.mouse_type), posted.point.x,
                                                posted.point.y));
                    break;
                case PostedEvent::Kind::Scroll:
                    lines.push_back(fmt::format("{} scroll", ms));
                    break;
            }
        }
        return lines;
    }
};

// Entry "a" types key 0 at 0 s and key 11 at 0.5 s. Entry "b" clicks at (10,20) 0.25 s into its
// playback.
RunStartRequest two_entries(std::uint64_t interval_secs, std::uint64_t countdown_secs) {
    RunStartRequest request;
    request.sequence = {RunMacroInput{"a", "Type", {key_down(0.0, 0), key_down(0.5, 11)}},
                        RunMacroInput{"b", "Click", {left_click(0.25, 10, 20)}}};
    request.interval_secs = interval_secs;
    request.countdown_secs = countdown_secs;
    return request;
}

TEST(RunWithEngine, PlaysEachEntryThroughTheEngineOnItsRecordedTimes) {
    EngineRunFixture run;
    // The timing worked through: the 1 s countdown starts the run at 1000, a's keys fall at 1000
    // and 1500, the 1 s interval ticks at 1500 and 2500, and b's click lands at 2500 + 250 = 2750.
    // The 1.75 s from run-started is reported as durationSeconds 1.
    ASSERT_TRUE(run.manager->start_run(two_entries(1, 1)));
    run.at(60'000);

    EXPECT_EQ(
        run.trace.lines(),
        (std::vector<std::string>{
            R"(0 run-countdown-tick {"seconds":1})", R"(1000 run-started {"totalIterations":2,"runId":null})",
            R"(1000 run-macro-started {"macroId":"a","macroName":"Type","index":0,"total":2})",
            R"(1000 run-macro-step {"macroId":"a","current":1,"total":2})",
            R"(1000 run-macro-step {"macroId":"a","current":2,"total":2})",
            R"(1500 run-macro-finished {"macroId":"a","macroName":"Type","index":0,"total":2})",
            R"(1500 run-progress {"completed":1,"total":2,"progress":0.5})",
            R"(1500 run-next-macro-tick {"macroId":"b","macroName":"Click","seconds":1})",
            R"(2500 run-next-macro-tick {"macroId":"b","macroName":"Click","seconds":0})",
            R"(2500 run-macro-started {"macroId":"b","macroName":"Click","index":1,"total":2})",
            R"(2500 run-macro-step {"macroId":"b","current":1,"total":1})",
            R"(2750 run-macro-finished {"macroId":"b","macroName":"Click","index":1,"total":2})",
            R"(2750 run-progress {"completed":2,"total":2,"progress":1.0})",
            R"(2750 run-summary {"totalSteps":3,"executed":3,"skipped":0,"errors":0,"durationSeconds":1,"macroCount":2,"smartActions":{"skipped":0,"errors":0,"executed":3}})",
            R"(2750 run-completed {})"}));
    EXPECT_EQ(run.input(),
              (std::vector<std::string>{"1000 key 0 down", "1000 key 0 up", "1500 key 11 down",
                                        "1500 key 11 up", "2750 mouse 1 at 10,20", "2750 mouse 2 at 10,20"}));
    // Once the run is over, the engine is back in Ready.
    EXPECT_EQ(run.engine->status_snapshot().state, automation::AutomationStatus::Ready);
}

TEST(RunWithEngine, PauseHoldsTheEngineAndStopCancelsItSoTheNextRunPlays) {
    EngineRunFixture run;
    auto request = two_entries(1, 0);
    request.sequence[0].events[1].time = 5.0;  // a long gap in the first entry
    ASSERT_TRUE(run.manager->start_run(request));
    // With countdown 0, key 0 plays at 0 ms; the pause at 1000 falls inside the wait for the
    // second key, which is due at 5 s.
    run.at(1000);
    ASSERT_TRUE(run.manager->pause_run());
    run.at(3000);
    run.trace.take();

    // Stopped while the engine holds on the pause in the long gap; a new run starts in the same instant.
    run.manager->stop_run();
    // The new run holds only entry "b", with interval 0.
    auto next = two_entries(0, 0);
    next.sequence.erase(next.sequence.begin());
    ASSERT_TRUE(run.manager->start_run(next));
    run.at(60'000);

    EXPECT_THAT(
        run.trace.take(),
        ElementsAre(R"(3000 run-stopped {})", R"(3000 run-started {"totalIterations":1,"runId":null})",
                    R"(3000 run-macro-started {"macroId":"b","macroName":"Click","index":0,"total":1})",
                    ::testing::StartsWith("30"), ::testing::HasSubstr("run-macro-finished"),
                    ::testing::HasSubstr("run-progress"), ::testing::HasSubstr("run-summary"),
                    ::testing::HasSubstr("run-completed")));
    // The first entry's second key never reached the platform; the new run's click did.
    EXPECT_THAT(run.input(),
                ElementsAre("0 key 0 down", "0 key 0 up", ::testing::EndsWith("mouse 1 at 10,20"),
                            ::testing::EndsWith("mouse 2 at 10,20")));
    EXPECT_EQ(run.manager->get_run_status().status, RunPhase::Completed);
    // Cancelling through the stop leaves no error recorded on the engine.
    EXPECT_EQ(run.engine->status_snapshot().last_error, std::nullopt);
}

// A pause longer than what is left of the run duration: the paused time moves the deadline, so the run goes
// on after the resume with the entries its unpaused time still allows, whether the pause fell into an entry's
// playback or into an interval.
TEST(RunWithEngine, APauseLongerThanTheRemainingTimeDoesNotEndTheRun) {
    struct Case {
        std::string name;
        std::uint64_t interval_secs;
        long long pause_at_ms;
    };
    const Case cases[] = {
        {"paused inside the first entry's playback", 0, 300},
        {"paused in the interval after the first entry", 1, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRunFixture run;
        RunStartRequest request;
        request.sequence = {RunMacroInput{"a", "A", {key_down(0.0, 0), key_down(0.5, 11)}},
                            RunMacroInput{"b", "B", {key_down(0.0, 1)}},
                            RunMacroInput{"c", "C", {key_down(0.0, 2)}}};
        request.interval_secs = c.interval_secs;
        request.countdown_secs = 0;
        // About 2 s of it are left at the pause; the pause lasts 10 s.
        request.run_duration_secs = 3;
        ASSERT_TRUE(run.manager->start_run(request));
        run.at(c.pause_at_ms);
        ASSERT_TRUE(run.manager->pause_run());
        run.at(c.pause_at_ms + 10'000);
        // begin_resume gives a value that finish_resume takes only after run.at(60'000), once
        // every remaining entry has played; that call's result is ignored.
        auto resumed = run.manager->begin_resume();
        ASSERT_TRUE(resumed);
        run.at(60'000);
        (void)run.manager->finish_resume(*resumed);

        // Every entry played, in order.
        std::vector<std::string> keys;
        for (const auto& line : run.input())
            keys.push_back(line.substr(line.find(' ') + 1));
        EXPECT_EQ(keys, (std::vector<std::string>{"key 0 down", "key 0 up", "key 11 down", "key 11 up",
                                                  "key 1 down", "key 1 up", "key 2 down", "key 2 up"}));
        const auto status = run.manager->get_run_status();
        EXPECT_EQ(status.status, RunPhase::Completed);
        EXPECT_EQ(status.iterations_completed, 3u);
    }
}

}  // namespace
}  // namespace pelliquart::runs
