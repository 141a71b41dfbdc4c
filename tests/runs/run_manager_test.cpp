/*
 * These tests drive the run manager alone through injected RunServices: play goes to a
 * TracePlayer, and posts, player output and notifications all land in one RunTrace. Everything
 * runs on a stepped virtual clock, so each trace line carries the virtual millisecond it happened
 * at. Time moves only when a test calls at() or the destructor runs the clock. A resume whose
 * answer waits for an entry runs on a spawned thread so the test can keep moving time. The cases
 * cover whole runs, pauses in intervals and entries, the run-duration limit, smart decisions,
 * inputs that did not play, playback failure, stops in each phase, the stop key, restarts right
 * after a stop, and refusals.
 */
#include "runs/run_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

#include "runs/run_trace.h"
#include "support/log_capture.h"

namespace pelliquart::runs {
namespace {

using namespace std::chrono_literals;
using logging::LogLevel;
using pelliquart::testing::LogCapture;
using pelliquart::testing::RunTrace;
using pelliquart::testing::SteppedClock;
using pelliquart::testing::TracePlayer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The character gives both the id "A" and the name "Macro A"; TracePlayer builds one event per
// time in seconds, and its posts appear as "A#1", "A#2" and so on.
RunMacroInput entry(char id, std::vector<double> times) {
    return RunMacroInput{std::string(1, id), std::string("Macro ") + id, TracePlayer::events_of(id, times)};
}

RunStartRequest request(std::vector<RunMacroInput> sequence, std::uint64_t interval_secs,
                        std::uint64_t countdown_secs) {
    RunStartRequest out;
    out.sequence = std::move(sequence);
    out.interval_secs = interval_secs;
    out.countdown_secs = countdown_secs;
    return out;
}

std::string json(const RunStatus& status) {
    return write_run_status_json(status);
}
// An error becomes "error: " plus its text, so answers and refusals compare as plain strings.
std::string json(const std::expected<RunStatus, std::string>& answer) {
    return answer ? write_run_status_json(*answer) : "error: " + answer.error();
}

// A run manager on the stepped clock, its posts and the player's posts in one trace.
struct RunFixture {
    LogCapture log;
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    RunTrace trace{*clock};
    TracePlayer player{*clock, trace};
    std::unique_ptr<RunManager> manager;
    // The stop key of the latest run, and whether its watch is still held.
    std::function<void()> stop_key;
    std::weak_ptr<void> watching;

    RunFixture() {
        RunServices services;
        services.clock = clock;
        // Forwards playback to the TracePlayer together with the manager's pause flag and
        // callbacks.
        services.play = [this](std::vector<MacroEvent> events, automation::PauseFlag pause,
                               automation::PlaybackCallbacks callbacks) {
            return player.play(std::move(events), std::move(pause), std::move(callbacks));
        };
        services.cancel_playback = [this] { player.cancel(); };
        services.post = [this](RunPost post) { trace.add_post(post); };
        // Keeps the callback so a test can press the key. The returned handle's lifetime shows
        // whether the manager still holds the watch: watching expires once the manager drops it.
        services.watch_stop_key = [this](std::function<void()> on_stop) -> std::shared_ptr<void> {
            stop_key = std::move(on_stop);
            auto handle = std::make_shared<int>(0);
            watching = handle;
            return handle;
        };
        manager = std::make_unique<RunManager>(std::move(services));
    }
    ~RunFixture() {
        // Time moves only while the test drives it, so a run still under way is stopped and let end here.
        manager->stop_run();
        clock->run_for(60s);
        manager.reset();
        // Threads started through clock->spawn are joined last, after the manager is gone.
        clock->join_spawned();
    }

    void at(long long ms) { clock->run_until(SteppedClock::TimePoint(std::chrono::milliseconds(ms))); }

    // Resumes on a thread of its own, since the answer waits for the entry that plays; the answers are noted
    // apart from the trace, since the run's thread goes on in the same instant.
    RunTrace resume_answers{*clock};
    void resume_in_background() {
        clock->spawn([this] {
            auto answer = manager->resume_run();
            // The enum's names table gives the lowercase phase, such as "running" or "idle", as
            // the expectations show.
            resume_answers.add(
                answer ? std::string(EnumTraits<RunPhase>::names[static_cast<int>(answer->status)])
                       : answer.error());
        });
        clock->settle();
    }
};

constexpr std::string_view fresh_status =
    R"({"status":"idle","progress":0.0,"countdown_remaining":null,"iterations_completed":0,"total_iterations":0,"active_macro":null})";

TEST(RunManager, FreshManagerAnswersTheIdleStatus) {
    RunFixture run;
    EXPECT_EQ(json(run.manager->get_run_status()), fresh_status);
}

TEST(RunManager, WholeRunsFromTheCountdownToTheSummary) {
    struct Case {
        std::string name;
        RunStartRequest request;
        std::string answer;
        std::vector<std::string> trace;
        std::string final_status;
    };
    // Turns notifications on and sets the run id, so the trace shows notify lines and runId
    // "run-1".
    auto with_notify = [](RunStartRequest r) {
        r.notify = true;
        r.run_id = "run-1";
        return r;
    };
    // In the first case, the ticks for 3, 2 and 1 fall at 0, 1000 and 2000, and the run starts at
    // 3000. Step 2 is announced at 3000 but posted at 3500: a step's event goes out when the wait
    // for it begins. In the second case the empty entry E is dropped, so there are two entries in
    // total, and interval 0 still sends one tick with seconds 0.
    const Case cases[] = {
        {"countdown 3 with notifications",
         with_notify(request({entry('A', {0.0, 0.5})}, 1, 3)),
         R"({"status":"countdown","progress":0.0,"countdown_remaining":3,"iterations_completed":0,"total_iterations":1,"active_macro":null})",
         {R"(0 run-countdown-tick {"seconds":3})", R"(0 notify Starting 'Macro A' | in 3 seconds...)",
          R"(1000 run-countdown-tick {"seconds":2})", R"(2000 run-countdown-tick {"seconds":1})",
          R"(3000 run-started {"totalIterations":1,"runId":"run-1"})",
          R"(3000 run-macro-started {"macroId":"A","macroName":"Macro A","index":0,"total":1})",
          R"(3000 notify Running 'Macro A' | Automation is now executing)",
          R"(3000 run-macro-step {"macroId":"A","current":1,"total":2})", R"(3000 post A#1)",
          R"(3000 run-macro-step {"macroId":"A","current":2,"total":2})", R"(3500 post A#2)",
          R"(3500 run-macro-finished {"macroId":"A","macroName":"Macro A","index":0,"total":1})",
          "3500 notify Completed 'Macro A' | 2 steps \u00b7 no errors",
          R"(3500 run-progress {"completed":1,"total":1,"progress":1.0})",
          R"(3500 run-summary {"totalSteps":2,"executed":2,"skipped":0,"errors":0,"durationSeconds":0,"macroCount":1,"smartActions":{"skipped":0,"errors":0,"executed":2}})",
          R"(3500 run-completed {})"},
         R"({"status":"completed","progress":1.0,"countdown_remaining":null,"iterations_completed":1,"total_iterations":1,"active_macro":null})"},
        {"countdown 0, two entries with interval 0, an empty entry dropped",
         request({entry('A', {0.25}), RunMacroInput{"E", "Empty", {}}, entry('B', {1.0})}, 0, 0),
         "",
         {R"(0 run-started {"totalIterations":2,"runId":null})",
          R"(0 run-macro-started {"macroId":"A","macroName":"Macro A","index":0,"total":2})",
          R"(0 run-macro-step {"macroId":"A","current":1,"total":1})", R"(250 post A#1)",
          R"(250 run-macro-finished {"macroId":"A","macroName":"Macro A","index":0,"total":2})",
          R"(250 run-progress {"completed":1,"total":2,"progress":0.5})",
          R"(250 run-next-macro-tick {"macroId":"B","macroName":"Macro B","seconds":0})",
          R"(250 run-macro-started {"macroId":"B","macroName":"Macro B","index":1,"total":2})",
          R"(250 run-macro-step {"macroId":"B","current":1,"total":1})", R"(1250 post B#1)",
          R"(1250 run-macro-finished {"macroId":"B","macroName":"Macro B","index":1,"total":2})",
          R"(1250 run-progress {"completed":2,"total":2,"progress":1.0})",
          R"(1250 run-summary {"totalSteps":2,"executed":2,"skipped":0,"errors":0,"durationSeconds":1,"macroCount":2,"smartActions":{"skipped":0,"errors":0,"executed":2}})",
          R"(1250 run-completed {})"},
         R"({"status":"completed","progress":1.0,"countdown_remaining":null,"iterations_completed":2,"total_iterations":2,"active_macro":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture run;
        auto answer = run.manager->start_run(c.request);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        // An empty expected answer marks a case that starts with no countdown.
        if (!c.answer.empty()) {
            EXPECT_EQ(json(answer), c.answer);
        } else {
            // Begun at once: running, no countdown left, and run-started sent before the answer.
            EXPECT_EQ(answer->status, RunPhase::Running);
            EXPECT_EQ(answer->countdown_remaining, std::nullopt);
            // run-started is already in the trace by the time start_run returns.
            EXPECT_THAT(run.trace.lines().front(), ::testing::StartsWith("0 run-started"));
        }
        run.at(60'000);
        EXPECT_EQ(run.trace.lines(), c.trace);
        EXPECT_EQ(json(run.manager->get_run_status()), c.final_status);
    }
}

TEST(RunManager, PauseInAnIntervalHoldsTheTicksUntilResumed) {
    RunFixture run;
    auto r = request({entry('A', {0.0, 0.5}), entry('B', {0.0})}, 3, 0);
    r.notify = true;
    ASSERT_TRUE(run.manager->start_run(r));
    run.at(2000);  // the interval began at 500 and ticked 2 at 1500
    EXPECT_EQ(run.trace.take().back(),
              R"(1500 run-next-macro-tick {"macroId":"B","macroName":"Macro B","seconds":2})");

    // Paused in the interval, the progress is 0.5 and active_macro still names A, the entry that
    // just finished.
    EXPECT_EQ(
        json(run.manager->pause_run()),
        R"({"status":"paused","progress":0.5,"countdown_remaining":null,"iterations_completed":1,"total_iterations":2,"active_macro":{"id":"A","name":"Macro A"}})");
    // A second pause only answers the status.
    EXPECT_EQ(run.manager->pause_run()->status, RunPhase::Paused);
    run.at(12'000);
    run.resume_in_background();
    run.at(60'000);

    // Paused in an interval, nothing is playing, so the resume answers at once.
    EXPECT_THAT(run.resume_answers.lines(), ElementsAre("12000 running"));
    // Worked through: the interval began at 500 and ticked 2 at 1500, and the pause at 2000 fell
    // half a second into the next second. After the resume at 12000, ticks come at 13000 and
    // 14000, so that half second is not credited. durationSeconds 14 includes the 10 s spent
    // paused.
    EXPECT_THAT(
        run.trace.take(),
        ElementsAre(
            R"(2000 run-paused {})", R"(2000 notify Macro Paused | Macro A paused)",
            R"(12000 run-resumed {})", R"(12000 notify Macro Resumed | Macro A resumed)",
            R"(13000 run-next-macro-tick {"macroId":"B","macroName":"Macro B","seconds":1})",
            R"(14000 run-next-macro-tick {"macroId":"B","macroName":"Macro B","seconds":0})",
            R"(14000 run-macro-started {"macroId":"B","macroName":"Macro B","index":1,"total":2})",
            R"(14000 notify Running 'Macro B' | Automation is now executing)",
            R"(14000 run-macro-step {"macroId":"B","current":1,"total":1})", R"(14000 post B#1)",
            R"(14000 run-macro-finished {"macroId":"B","macroName":"Macro B","index":1,"total":2})",
            "14000 notify Completed 'Macro B' | 1 steps \u00b7 no errors",
            R"(14000 run-progress {"completed":2,"total":2,"progress":1.0})",
            R"(14000 run-summary {"totalSteps":3,"executed":3,"skipped":0,"errors":0,"durationSeconds":14,"macroCount":2,"smartActions":{"skipped":0,"errors":0,"executed":3}})",
            R"(14000 run-completed {})"));
}

TEST(RunManager, PauseInsideAnEntryHoldsPlaybackAndTheResumeAnswersAtTheEntrysEnd) {
    RunFixture run;
    // A's second event is 2 s after its first; the 5 s interval afterwards shows up as the tick at
    // the entry's end.
    ASSERT_TRUE(run.manager->start_run(request({entry('A', {0.0, 2.0}), entry('B', {0.0})}, 5, 0)));
    run.at(500);
    ASSERT_TRUE(run.manager->pause_run());
    run.at(1500);
    run.trace.take();
    run.resume_in_background();
    run.at(3500);

    // The second event waited 2 s of unpaused time; the answer came only when the entry had finished.
    EXPECT_THAT(
        run.trace.take(),
        ElementsAre(R"(1500 run-resumed {})", R"(3000 post A#2)",
                    R"(3000 run-macro-finished {"macroId":"A","macroName":"Macro A","index":0,"total":2})",
                    R"(3000 run-progress {"completed":1,"total":2,"progress":0.5})",
                    R"(3000 run-next-macro-tick {"macroId":"B","macroName":"Macro B","seconds":5})"));
    // The resume at 1500 answers only at 3000, when A has finished.
    EXPECT_THAT(run.resume_answers.lines(), ElementsAre("3000 running"));
}

TEST(RunManager, RunDurationEndsTheRunAfterAnEntryWithPausedTimeNotCounted) {
    // Three entries of one event each, due 2 s after the entry starts; intervals of 0.
    auto started = [](long long at, char id, int index) {
        return std::vector<std::string>{
            fmt::format(
                R"({} run-macro-started {{"macroId":"{}","macroName":"Macro {}","index":{},"total":3}})", at,
                id, id, index),
            fmt::format(R"({} run-macro-step {{"macroId":"{}","current":1,"total":1}})", at, id)};
    };
    // The player's post, the finish line and the progress line; progress is passed as the exact
    // text the trace prints.
    auto finished = [](long long at, char id, int index, std::string_view progress) {
        return std::vector<std::string>{
            fmt::format("{} post {}#1", at, id),
            fmt::format(
                R"({} run-macro-finished {{"macroId":"{}","macroName":"Macro {}","index":{},"total":3}})", at,
                id, id, index),
            fmt::format(R"({} run-progress {{"completed":{},"total":3,"progress":{}}})", at, index + 1,
                        progress)};
    };
    auto tick = [](long long at, char next) {
        return fmt::format(R"({} run-next-macro-tick {{"macroId":"{}","macroName":"Macro {}","seconds":0}})",
                           at, next, next);
    };
    // The summary, which counts every step as executed, and then the completion line.
    auto end = [](long long at, int steps, int seconds) {
        return std::vector<std::string>{
            fmt::format(
                R"({} run-summary {{"totalSteps":{},"executed":{},"skipped":0,"errors":0,"durationSeconds":{},"macroCount":3,"smartActions":{{"skipped":0,"errors":0,"executed":{}}}}})",
                at, steps, steps, seconds, steps),
            fmt::format("{} run-completed {{}}", at)};
    };
    // Puts run-started at 0 in front of the parts, since every case starts with countdown 0.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> lines = {R"(0 run-started {"totalIterations":3,"runId":null})"};
        for (const auto& part : parts)
            lines.insert(lines.end(), part.begin(), part.end());
        return lines;
    };
    // The shortest decimal forms of 1/3 and 2/3, as run-progress prints them.
    const std::string third = "0.3333333333333333", two_thirds = "0.6666666666666666";

    struct Case {
        std::string name;
        std::optional<std::uint64_t> run_duration_secs;
        bool pause_two_seconds_in_first_entry;
        std::vector<std::string> trace;
        std::uint64_t iterations_completed;
    };
    // The limit is checked only after an entry. With 1 s, A still plays to 2000 and the summary
    // says 2 s. With 3 s, B starts because 2000 is under the limit, and the run ends after B at
    // 4000.
    const Case cases[] = {
        {"shorter than the first entry", 1, false,
         join({started(0, 'A', 0), finished(2000, 'A', 0, third), end(2000, 1, 2)}), 1},
        {"reached after the second entry", 3, false,
         join({started(0, 'A', 0),
               finished(2000, 'A', 0, third),
               {tick(2000, 'B')},
               started(2000, 'B', 1),
               finished(4000, 'B', 1, two_thirds),
               end(4000, 2, 4)}),
         2},
        // A ends at 4 s, past 3 s, but the 2 s paused move the deadline to 5 s.
        {"paused time is not counted", 3, true,
         join({started(0, 'A', 0),
               {"1000 run-paused {}", "3000 run-resumed {}"},
               finished(4000, 'A', 0, third),
               {tick(4000, 'B')},
               started(4000, 'B', 1),
               finished(6000, 'B', 1, two_thirds),
               end(6000, 2, 6)}),
         2},
        {"too large for the clock: no limit", std::numeric_limits<std::uint64_t>::max(), false,
         join({started(0, 'A', 0),
               finished(2000, 'A', 0, third),
               {tick(2000, 'B')},
               started(2000, 'B', 1),
               finished(4000, 'B', 1, two_thirds),
               {tick(4000, 'C')},
               started(4000, 'C', 2),
               finished(6000, 'C', 2, "1.0"),
               end(6000, 3, 6)}),
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture run;
        auto r = request({entry('A', {2.0}), entry('B', {2.0}), entry('C', {2.0})}, 0, 0);
        r.run_duration_secs = c.run_duration_secs;
        ASSERT_TRUE(run.manager->start_run(r));
        if (c.pause_two_seconds_in_first_entry) {
            run.at(1000);
            ASSERT_TRUE(run.manager->pause_run());
            run.at(3000);
            // The resume at 3000 goes on its own thread; A's event, due 2 s into unpaused time,
            // posts at 4000.
            run.resume_in_background();
        }
        run.at(60'000);

        EXPECT_EQ(run.trace.lines(), c.trace);
        // The state keeps the progress of the entries that ran.
        const auto status = run.manager->get_run_status();
        EXPECT_EQ(status.status, RunPhase::Completed);
        EXPECT_EQ(status.iterations_completed, c.iterations_completed);
        // Progress is exactly the completed count divided by 3, with nothing reset at the end.
        EXPECT_EQ(status.progress, static_cast<double>(c.iterations_completed) / 3.0);
    }
}

TEST(RunManager, SmartDecisionsAreCountedPerEntryAndInTheSummary) {
    RunFixture run;
    // Ten events 0.1 s apart, from 0 to 0.9 s.
    auto r = request({entry('A', {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9})}, 0, 0);
    r.notify = true;
    // Steps are counted from 1: step 2 is at 100 ms, 5 at 400, 6 at 500 and 8 at 700, as the
    // expected lines show.
    run.player.decide_at("A", 2, "skipped");
    run.player.decide_at("A", 5, "executed");
    run.player.decide_at("A", 6, "skipped");
    run.player.decide_at("A", 8, "error");
    ASSERT_TRUE(run.manager->start_run(r));
    run.at(60'000);

    std::vector<std::string> reported;
    // Drops the step, post, started and Running lines, leaving only the decisions and the run's
    // end.
    for (const auto& line : run.trace.lines()) {
        if (line.find("run-macro-step") == std::string::npos && line.find("post A") == std::string::npos &&
            line.find("started") == std::string::npos && line.find("Running") == std::string::npos)
            reported.push_back(line);
    }
    // Of the 10 steps, 2 are skipped and 1 errs, leaving 7 executed, including the explicit one.
    // The notification says "1 failed" and not "skipped", since errors are told first.
    EXPECT_THAT(
        reported,
        ElementsAre(
            R"(100 run-smart-action {"macroId":"A","actionType":"menu_select","category":"Menu","result":"skipped","reason":"Selecting menu item","elementTitle":"File"})",
            R"(400 run-smart-action {"macroId":"A","actionType":"menu_select","category":"Menu","result":"executed","reason":"Selecting menu item","elementTitle":"File"})",
            R"(500 run-smart-action {"macroId":"A","actionType":"menu_select","category":"Menu","result":"skipped","reason":"Selecting menu item","elementTitle":"File"})",
            R"(700 run-smart-action {"macroId":"A","actionType":"menu_select","category":"Menu","result":"error","reason":"Selecting menu item","elementTitle":null})",
            R"(900 run-macro-finished {"macroId":"A","macroName":"Macro A","index":0,"total":1})",
            "900 notify Completed 'Macro A' | 10 steps \u00b7 1 failed",
            R"(900 run-progress {"completed":1,"total":1,"progress":1.0})",
            R"(900 run-summary {"totalSteps":10,"executed":7,"skipped":2,"errors":1,"durationSeconds":0,"macroCount":1,"smartActions":{"skipped":2,"errors":1,"executed":7}})",
            R"(900 run-completed {})"));
}

// An input that did not play is told in the step's event, once it was handled, and counted by its kind at
// the entry's end and in its notification: a key after a click that did not play is a key, not a second
// click. An entry without one keeps its events and texts as they were.
TEST(RunManager, InputsThatDidNotPlayAreToldInTheirStepsAndCountedByKindAtTheEntrysEnd) {
    // A manager of its own, with a play stub that ignores the event times, so every line is
    // stamped 0.
    auto clock = std::make_shared<SteppedClock>();
    RunTrace trace{*clock};
    RunServices services;
    services.clock = clock;
    services.play = [](std::vector<MacroEvent> events, automation::PauseFlag,
                       automation::PlaybackCallbacks callbacks) -> std::expected<void, std::string> {
        // For each event the stub reports the step, and only for a two-event entry a fallback as
        // well: A gets a click and then a key, B gets none.
        for (std::size_t index = 1; index <= events.size(); ++index) {
            callbacks.step(index, events.size());
            if (events.size() == 2) {
                callbacks.fallback(
                    index, 2,
                    index == 1 ? automation::NotPlayed{automation::InputKind::Click, "'Document' not found"}
                               : automation::NotPlayed{automation::InputKind::Key,
                                                       "typing not played: its click did not "
                                                       "play"});
            }
        }
        return {};
    };
    services.cancel_playback = [] {};
    services.post = [&](RunPost post) { trace.add_post(post); };
    // The stop-key watch is a bare handle that the test never checks.
    services.watch_stop_key = [](std::function<void()>) -> std::shared_ptr<void> {
        return std::make_shared<int>(0);
    };
    auto manager = std::make_unique<RunManager>(std::move(services));
    auto notified = request({entry('A', {0.0, 0.5}), entry('B', {0.0})}, 0, 0);
    notified.notify = true;
    ASSERT_TRUE(manager->start_run(std::move(notified)));
    // Ten seconds of virtual time finish the stub run; the manager is destroyed before spawned
    // threads are joined.
    clock->run_for(10s);
    manager.reset();
    clock->join_spawned();
    // Each fallback repeats its step's line with a fallback field, after the plain line. A's
    // finish line gives the counts and the reasons joined by ", ", while B's lines carry no
    // fallback.
    EXPECT_THAT(
        trace.lines(),
        ElementsAre(
            R"(0 run-started {"totalIterations":2,"runId":null})",
            R"(0 run-macro-started {"macroId":"A","macroName":"Macro A","index":0,"total":2})",
            "0 notify Running 'Macro A' | Automation is now executing",
            R"(0 run-macro-step {"macroId":"A","current":1,"total":2})",
            R"(0 run-macro-step {"macroId":"A","current":1,"total":2,"fallback":"'Document' not found"})",
            R"(0 run-macro-step {"macroId":"A","current":2,"total":2})",
            R"(0 run-macro-step {"macroId":"A","current":2,"total":2,"fallback":"typing not played: its click did not play"})",
            R"(0 run-macro-finished {"macroId":"A","macroName":"Macro A","index":0,"total":2,"fallback":"1 click and 1 key did not play: 'Document' not found, typing not played: its click did not play","notPlayed":{"clicks":1,"drags":0,"keys":1,"scrolls":0}})",
            "0 notify Completed 'Macro A' | 2 steps \u00b7 1 click and 1 key did not play",
            R"(0 run-progress {"completed":1,"total":2,"progress":0.5})",
            R"(0 run-next-macro-tick {"macroId":"B","macroName":"Macro B","seconds":0})",
            R"(0 run-macro-started {"macroId":"B","macroName":"Macro B","index":1,"total":2})",
            "0 notify Running 'Macro B' | Automation is now executing",
            R"(0 run-macro-step {"macroId":"B","current":1,"total":1})",
            R"(0 run-macro-finished {"macroId":"B","macroName":"Macro B","index":1,"total":2})",
            "0 notify Completed 'Macro B' | 1 steps \u00b7 no errors",
            R"(0 run-progress {"completed":2,"total":2,"progress":1.0})",
            R"(0 run-summary {"totalSteps":3,"executed":3,"skipped":0,"errors":0,"durationSeconds":0,"macroCount":2,"smartActions":{"skipped":0,"errors":0,"executed":3}})",
            R"(0 run-completed {})"));
}

TEST(RunManager, PlaybackFailureEndsTheRunWithRunError) {
    RunFixture run;
    // The player fails at B's second step, due 0.5 s into B, so run-error comes at 500 and C never
    // starts.
    run.player.fail_at("B", 2, "Unable to create key down event");
    ASSERT_TRUE(run.manager->start_run(
        request({entry('A', {0.0}), entry('B', {0.0, 0.5}), entry('C', {0.0})}, 0, 0)));
    run.at(60'000);

    // No run-macro-finished, summary or completion after the failing entry's start.
    EXPECT_THAT(
        run.trace.lines(),
        ElementsAre(R"(0 run-started {"totalIterations":3,"runId":null})",
                    R"(0 run-macro-started {"macroId":"A","macroName":"Macro A","index":0,"total":3})",
                    R"(0 run-macro-step {"macroId":"A","current":1,"total":1})", R"(0 post A#1)",
                    R"(0 run-macro-finished {"macroId":"A","macroName":"Macro A","index":0,"total":3})",
                    R"(0 run-progress {"completed":1,"total":3,"progress":0.3333333333333333})",
                    R"(0 run-next-macro-tick {"macroId":"B","macroName":"Macro B","seconds":0})",
                    R"(0 run-macro-started {"macroId":"B","macroName":"Macro B","index":1,"total":3})",
                    R"(0 run-macro-step {"macroId":"B","current":1,"total":2})", R"(0 post B#1)",
                    R"(0 run-macro-step {"macroId":"B","current":2,"total":2})",
                    R"(500 run-error {"message":"Unable to create key down event"})"));
    // After the failure the run is idle with progress 0.0, while iterations_completed keeps A's 1
    // and total_iterations keeps 3.
    EXPECT_EQ(
        json(run.manager->get_run_status()),
        R"({"status":"idle","progress":0.0,"countdown_remaining":null,"iterations_completed":1,"total_iterations":3,"active_macro":null})");
    // The failure is logged once, at Error level.
    EXPECT_THAT(run.log.records(), ElementsAre(pelliquart::testing::CapturedRecord{
                                       logging::LogLevel::Error, "pelliquart_lib::run",
                                       "Run macro playback failed: Unable to create key down event"}));
}

TEST(RunManager, StopAnswersAtOnceInEveryPhaseAndTheRunSendsNothingMore) {
    struct Case {
        std::string name;
        std::uint64_t countdown_secs;
        long long stop_at_ms;
        bool pause_first;
        std::vector<LogLevel> log_levels;  // of the run's log lines
    };
    // Countdown 2; entry A plays 0..2 s, then an interval of 10 s, then B.
    const Case cases[] = {
        {"in the countdown", 2, 1500, false, {}},
        {"in playback", 2, 3000, false, {LogLevel::Info}},
        {"in an interval", 2, 9000, false, {}},
        {"while paused in playback", 2, 3000, true, {LogLevel::Info}},
        {"while paused in an interval", 2, 9000, true, {}},
        {"after the run completed", 0, 30'000, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture run;
        ASSERT_TRUE(run.manager->start_run(
            request({entry('A', {0.0, 2.0}), entry('B', {0.0})}, 10, c.countdown_secs)));
        if (c.pause_first) {
            // Pauses 100 ms before the stop, so the stop meets a run that is already paused.
            run.at(c.stop_at_ms - 100);
            ASSERT_TRUE(run.manager->pause_run());
        }
        run.at(c.stop_at_ms);
        // total_iterations survives the stop, while iterations_completed and progress go back to
        // 0, as the answer shows.
        const auto total_before = run.manager->get_run_status().total_iterations;
        run.trace.take();

        const auto answer = run.manager->stop_run();
        EXPECT_EQ(
            json(answer),
            fmt::format(
                R"({{"status":"idle","progress":0.0,"countdown_remaining":null,"iterations_completed":0,"total_iterations":{},"active_macro":null}})",
                total_before));
        // The answer came at once, and nothing of the run follows its stop.
        run.at(c.stop_at_ms + 60'000);
        // Even after a completed run, a stop posts run-stopped once; only the second stop, below,
        // sends nothing.
        EXPECT_THAT(run.trace.take(), ElementsAre(fmt::format("{} run-stopped {{}}", c.stop_at_ms)));
        std::vector<LogLevel> levels;
        // A log line appears only when a playback was cancelled, which is why only the two
        // playback cases expect one Info record.
        for (const auto& record : run.log.records()) {
            levels.push_back(record.level);
            EXPECT_EQ(record.message, "Macro playback cancelled due to stop request: Playback cancelled");
        }
        EXPECT_EQ(levels, c.log_levels);
        EXPECT_EQ(json(run.manager->get_run_status()), json(answer));
        // Stopping again while idle sends nothing.
        EXPECT_EQ(json(run.manager->stop_run()), json(answer));
        run.at(c.stop_at_ms + 61'000);
        EXPECT_THAT(run.trace.take(), IsEmpty());
    }
}

TEST(RunManager, AStopTellsTheInputsOfThePlayingEntryThatDidNotPlaySoFar) {
    struct Case {
        std::string name;
        long long stop_at_ms;
        std::string stopped;
    };
    // A plays 0..3 s, its first click and its second event (a key) do not play; B plays 0..3 s and all of it
    // plays. A finished entry told its own inputs at its end: a stop tells only the playing entry's.
    const Case cases[] = {
        {"after one of the playing entry's inputs", 500,
         R"(500 run-stopped {"notPlayed":{"clicks":1,"drags":0,"keys":0,"scrolls":0}})"},
        {"after two of them", 2500,
         R"(2500 run-stopped {"notPlayed":{"clicks":1,"drags":0,"keys":1,"scrolls":0}})"},
        {"in the next entry, which missed nothing", 5000, "5000 run-stopped {}"},
    };
    // At 500 only step 1's missed click has been handled; step 2's key misses at 1000. At 5000, A
    // ended at 3000 and B plays from 3000 to 6000, so nothing is reported as missed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture run;
        run.player.miss_at("A", 1, {automation::InputKind::Click, "'Document' not found"});
        run.player.miss_at("A", 2, {automation::InputKind::Key, "typing not played: its click did not play"});
        ASSERT_TRUE(
            run.manager->start_run(request({entry('A', {0.0, 1.0, 3.0}), entry('B', {0.0, 3.0})}, 0, 0)));
        run.at(c.stop_at_ms);
        run.trace.take();
        run.manager->stop_run();
        run.at(c.stop_at_ms + 10'000);
        EXPECT_THAT(run.trace.take(), ElementsAre(c.stopped));
    }
}

TEST(RunManager, TheStopKeyStopsTheRunItWasWatchedForAndNoLaterOne) {
    RunFixture run;
    ASSERT_TRUE(run.manager->start_run(request({entry('A', {0.0, 5.0})}, 0, 0)));
    run.at(1000);
    // start_run has set up the stop-key watch, and its handle is still held.
    ASSERT_TRUE(run.stop_key);
    ASSERT_FALSE(run.watching.expired());
    const auto first_run_key = run.stop_key;
    run.trace.take();

    first_run_key();
    run.at(61'000);
    EXPECT_THAT(run.trace.take(), ElementsAre("1000 run-stopped {}"));
    EXPECT_EQ(run.manager->get_run_status().status, RunPhase::Idle);
    // The watch ends with the run.
    EXPECT_TRUE(run.watching.expired());

    // The second run starts at 61000, with B due at 61000 and 66000. The first run's key, pressed
    // at 62000, leaves it running at 62500.
    ASSERT_TRUE(run.manager->start_run(request({entry('B', {0.0, 5.0})}, 0, 0)));
    run.at(62'000);
    first_run_key();
    run.at(62'500);
    EXPECT_EQ(run.manager->get_run_status().status, RunPhase::Running);
}

TEST(RunManager, StopNeverWaitsBehindAPendingResume) {
    RunFixture run;
    ASSERT_TRUE(run.manager->start_run(request({entry('A', {0.0, 5.0})}, 0, 0)));
    run.at(1000);
    ASSERT_TRUE(run.manager->pause_run());
    run.at(2000);
    run.resume_in_background();  // holds its answer until the entry ends
    run.at(2500);
    EXPECT_THAT(run.resume_answers.lines(), IsEmpty());

    // The stop answers Idle at once, without waiting behind the pending resume.
    EXPECT_EQ(run.manager->stop_run().status, RunPhase::Idle);
    run.at(60'000);
    // The stop ended the resume's wait too, and the resume answered what it then found.
    EXPECT_THAT(run.resume_answers.lines(), ElementsAre("2500 idle"));
    EXPECT_THAT(run.trace.lines().back(), ::testing::EndsWith("run-stopped {}"));
}

TEST(RunManager, AStoppedRunSendsNothingIntoTheRunStartedRightAfterIt) {
    struct Case {
        std::string name;
        long long stop_at_ms;
        std::vector<std::string> new_run;  // after the stop
    };
    // The old run: countdown 2, A plays 0..5 s from 2 s, interval 10 s, then B. The new run: countdown 1,
    // entry C, started in the same instant as the stop.
    // The new run's whole trace, `begin` being when it begins.
    auto new_run = [](long long stop, long long begin) {
        // The stop line and the new countdown's first tick share the stop's instant; every later
        // line falls at begin, which is the stop time plus the 1 s countdown.
        std::vector<std::string> lines = {fmt::format("{} run-stopped {{}}", stop),
                                          fmt::format(R"({} run-countdown-tick {{"seconds":1}})", stop)};
        for (
            const char* line :
            {R"(run-started {"totalIterations":1,"runId":"new"})",
             R"(run-macro-started {"macroId":"C","macroName":"Macro C","index":0,"total":1})",
             R"(run-macro-step {"macroId":"C","current":1,"total":1})", "post C#1",
             R"(run-macro-finished {"macroId":"C","macroName":"Macro C","index":0,"total":1})",
             R"(run-progress {"completed":1,"total":1,"progress":1.0})",
             R"(run-summary {"totalSteps":1,"executed":1,"skipped":0,"errors":0,"durationSeconds":0,"macroCount":1,"smartActions":{"skipped":0,"errors":0,"executed":1}})",
             "run-completed {}"})
            lines.push_back(fmt::format("{} {}", begin, line));
        return lines;
    };
    // A plays from 2000 to 7000 and the interval runs until 17000, so the stops at 1000, 4000 and
    // 9500 fall in the countdown, in playback and in the interval.
    const Case cases[] = {
        {"stopped in the countdown", 1000, new_run(1000, 2000)},
        {"stopped in playback", 4000, new_run(4000, 5000)},
        {"stopped in an interval", 9500, new_run(9500, 10'500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture run;
        ASSERT_TRUE(run.manager->start_run(request({entry('A', {0.0, 5.0}), entry('B', {0.0})}, 10, 2)));
        run.at(c.stop_at_ms);
        run.trace.take();

        run.manager->stop_run();
        auto next = request({entry('C', {0.0})}, 0, 1);
        next.run_id = "new";
        ASSERT_TRUE(run.manager->start_run(next));
        run.at(c.stop_at_ms + 60'000);

        // Only the stop line and the new run's lines appear; nothing from the old run's timers or
        // playback follows.
        EXPECT_EQ(run.trace.take(), c.new_run);
        EXPECT_EQ(run.manager->get_run_status().status, RunPhase::Completed);
    }
}

TEST(RunManager, AStopRightBeforeARunBeginsPlayingIsNotLost) {
    // Countdown 0, stopped and restarted in the same instant: the new run's playback waits for the stopped
    // one's to return, so the engine never refuses it as already playing.
    RunFixture run;
    ASSERT_TRUE(run.manager->start_run(request({entry('A', {0.0, 5.0})}, 0, 0)));
    run.at(1000);
    run.trace.take();
    run.manager->stop_run();
    ASSERT_TRUE(run.manager->start_run(request({entry('B', {0.0})}, 0, 0)));
    run.at(60'000);

    auto lines = run.trace.take();
    // B's first step comes at 1010 rather than 1000: its playback begins only once the stopped one
    // has returned.
    EXPECT_THAT(
        lines,
        ElementsAre(
            R"(1000 run-stopped {})", R"(1000 run-started {"totalIterations":1,"runId":null})",
            R"(1000 run-macro-started {"macroId":"B","macroName":"Macro B","index":0,"total":1})",
            R"(1010 run-macro-step {"macroId":"B","current":1,"total":1})", R"(1010 post B#1)",
            R"(1010 run-macro-finished {"macroId":"B","macroName":"Macro B","index":0,"total":1})",
            R"(1010 run-progress {"completed":1,"total":1,"progress":1.0})",
            R"(1010 run-summary {"totalSteps":1,"executed":1,"skipped":0,"errors":0,"durationSeconds":0,"macroCount":1,"smartActions":{"skipped":0,"errors":0,"executed":1}})",
            R"(1010 run-completed {})"));
}

TEST(RunManager, RefusalsLeaveTheRunAsItWas) {
    enum class Phase { Idle, Countdown, Running, Paused, Completed };
    enum class Command { StartEmpty, Start, Pause, Resume };
    struct Case {
        Phase phase;
        Command command;
        std::string error;
    };
    const std::string in_progress = "A run is already in progress";
    const std::string no_macros = "No runnable macros were provided for this run";
    const std::string cannot_pause = "Cannot pause unless run is currently running";
    const std::string not_paused = "Run is not paused";
    // An empty sequence is refused with no_macros even while running, so that check comes before
    // the in-progress check. A Start in the Completed phase is not in this table.
    const Case cases[] = {
        {Phase::Idle, Command::StartEmpty, no_macros},    {Phase::Running, Command::StartEmpty, no_macros},
        {Phase::Countdown, Command::Start, in_progress},  {Phase::Running, Command::Start, in_progress},
        {Phase::Paused, Command::Start, in_progress},     {Phase::Idle, Command::Pause, cannot_pause},
        {Phase::Countdown, Command::Pause, cannot_pause}, {Phase::Completed, Command::Pause, cannot_pause},
        {Phase::Idle, Command::Resume, not_paused},       {Phase::Countdown, Command::Resume, not_paused},
        {Phase::Running, Command::Resume, not_paused},    {Phase::Completed, Command::Resume, not_paused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "phase " << static_cast<int>(c.phase) << " command " << static_cast<int>(c.command));
        RunFixture run;
        if (c.phase != Phase::Idle) {
            // Countdown 5 is still counting at 1000. An entry of length 0 ends at once, so the run
            // is Completed by 1000. An entry of 100 s keeps the run Running, or Paused, at that
            // time.
            const std::uint64_t countdown = c.phase == Phase::Countdown ? 5 : 0;
            const double length = c.phase == Phase::Completed ? 0.0 : 100.0;
            ASSERT_TRUE(run.manager->start_run(request({entry('A', {0.0, length})}, 1, countdown)));
            run.at(1000);
            if (c.phase == Phase::Paused) {
                ASSERT_TRUE(run.manager->pause_run());
            }
        }
        const auto before = json(run.manager->get_run_status());
        run.trace.take();

        std::expected<RunStatus, std::string> answer;
        switch (c.command) {
            case Command::StartEmpty:
                answer = run.manager->start_run(request({RunMacroInput{"E", "Empty", {}}}, 1, 0));
                break;
            case Command::Start:
                answer = run.manager->start_run(request({entry('B', {0.0})}, 1, 0));
                break;
            case Command::Pause:
                answer = run.manager->pause_run();
                break;
            case Command::Resume:
                answer = run.manager->resume_run();
                break;
        }
        EXPECT_EQ(json(answer), "error: " + c.error);
        // A refusal leaves both the status and the trace as they were.
        EXPECT_EQ(json(run.manager->get_run_status()), before);
        EXPECT_THAT(run.trace.take(), IsEmpty());
    }
}

}  // namespace
}  // namespace pelliquart::runs
