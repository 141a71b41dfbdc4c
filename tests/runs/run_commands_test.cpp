/*
 * These tests drive the run commands through a CommandFixture: JSON arguments in, and either a
 * status record as JSON text or an error text out. Most tests build an app the way set-up leaves
 * it: an engine over the fake platform on the real steady clock, a managed run manager, and a
 * notifier that writes to a journal. Because time is real here, the events sent to the pages are
 * polled with a bound. The tests cover the answers and refusal texts, a start refused during a
 * recording, the error every command gives with no run manager, the order of page events and
 * notifications, and a stop answered while a resume is still waiting.
 */
#include "runs/run_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "automation/manager.h"
#include "runs/run_manager.h"
#include "support/command_fixture.h"
#include "support/fake_desktop.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"

namespace pelliquart::runs {
namespace {

using pelliquart::testing::CallJournal;
using pelliquart::testing::CommandFixture;
using pelliquart::testing::FakeNotifier;
using pelliquart::testing::FakePlatform;
using ::testing::ElementsAre;

// The registry holds only what register_run_commands adds.
CommandRegistry run_registry() {
    CommandRegistry registry;
    register_run_commands(registry);
    return registry;
}

// Entry m2 has no events and is dropped, so the pages below see a total of 1; run_id "r-1" comes
// back as runId.
const Json one_macro_request = Json::parse(R"({"request":{"sequence":[
    {"id":"m1","name":"Greet","events":[{"time":0,"type":10,"keyCode":4}]},
    {"id":"m2","name":"Nothing","events":[]}],
  "interval_secs":0,"countdown_secs":0,"notify":true,"run_id":"r-1"}})");

// The application as set-up leaves it: the engine over the fake platform on the real clock, the run manager
// built over it, and a notifier that notes its posts.
struct AppFixture {
    testing::LogCapture log;
    CallJournal journal;
    std::shared_ptr<platform::SteadyClock> clock = std::make_shared<platform::SteadyClock>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(*clock);
    CommandFixture commands{run_registry()};

    AppFixture() {
        // Only the fourth desktop slot is filled, with a FakeNotifier that writes each post to the
        // journal.
        commands.app().set_desktop(
            {nullptr, nullptr, nullptr, std::make_shared<FakeNotifier>(journal), nullptr});
        auto engine =
            std::make_shared<automation::Manager>(automation::EngineServices{platform, clock, {}}, nullptr);
        (void)engine->initialize_engine();
        // The engine goes into the app state first, and then create_run_manager is called on the
        // app.
        commands.app().state().manage(engine);
        create_run_manager(commands.app());
    }

    // The names of the events the pages received, once `last` has arrived (bounded).
    std::vector<std::string> events_until(std::string_view last) {
        // The clock here is real, so this polls every 5 ms for at most 10 s. At the limit it
        // returns whatever has arrived, so a run that never finishes shows up as a mismatch and
        // not as a hang.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::vector<std::string> names;
            for (const auto& event : commands.shell().emitted_events())
                names.push_back(event.name + " " + event.payload_json);
            // Only the newest event is compared with `last`; if anything arrives after it, polling
            // goes on until the limit.
            if ((!names.empty() && names.back().starts_with(last)) ||
                std::chrono::steady_clock::now() > limit)
                return names;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST(RunCommands, AnswerTheStatusRecordAndTheRefusalTexts) {
    AppFixture app;
    struct Call {
        std::string command;
        Json arguments;
        shell::Reply::Answer answer;
    };
    // The calls run in order on one app, so later answers depend on earlier ones. The 30 s
    // countdown run makes the next start refused, and the final stop keeps that run's
    // total_iterations of 1. The third call shows that countdown_secs may be left out, while
    // interval_secs may not.
    const Call calls[] = {
        {"get_run_status", Json::object(),
         R"({"status":"idle","progress":0.0,"countdown_remaining":null,"iterations_completed":0,"total_iterations":0,"active_macro":null})"},
        {"start_run", Json::object(), testing::error("command start_run missing required key request")},
        {"start_run", Json::parse(R"({"request":{"sequence":[]}})"),
         testing::error("invalid args `request` for command `start_run`: missing field `interval_secs`")},
        {"start_run", Json::parse(R"({"request":{"sequence":[],"interval_secs":1}})"),
         testing::error("No runnable macros were provided for this run")},
        {"pause_run", Json::object(), testing::error("Cannot pause unless run is currently running")},
        {"resume_run", Json::object(), testing::error("Run is not paused")},
        {"stop_run", Json::object(),
         R"({"status":"idle","progress":0.0,"countdown_remaining":null,"iterations_completed":0,"total_iterations":0,"active_macro":null})"},
        {"start_run",
         Json::parse(
             R"({"request":{"sequence":[{"id":"a","name":"A","events":[{"time":0,"type":10,"keyCode":0}]}],"interval_secs":1,"countdown_secs":30}})"),
         R"({"status":"countdown","progress":0.0,"countdown_remaining":30,"iterations_completed":0,"total_iterations":1,"active_macro":null})"},
        {"start_run", one_macro_request, testing::error("A run is already in progress")},
        {"stop_run", Json::object(),
         R"({"status":"idle","progress":0.0,"countdown_remaining":null,"iterations_completed":0,"total_iterations":1,"active_macro":null})"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.command + " " + call.arguments.dump());
        // Each answer is compared whole: either the status JSON text or the error text.
        EXPECT_EQ(app.commands.call(call.command, call.arguments), call.answer);
    }
}

// A run started during a recording (from the main window's start shortcut) would play into it: it is refused
// as a playback is, and the run state and the pages see nothing of it; once the recording ends it starts.
TEST(RunCommands, ARunIsRefusedWhileRecording) {
    AppFixture app;
    auto engine = app.commands.app().state().get<automation::Manager>();
    ASSERT_TRUE(engine->begin_recording_state().has_value());
    EXPECT_EQ(app.commands.call("start_run", one_macro_request),
              testing::error("Cannot start playback while recording"));
    EXPECT_EQ(
        app.commands.call("get_run_status", Json::object()),
        R"({"status":"idle","progress":0.0,"countdown_remaining":null,"iterations_completed":0,"total_iterations":0,"active_macro":null})");
    EXPECT_TRUE(app.commands.shell().emitted_events().empty());

    // set_engine_ready(0) ends the recording state, after which the same request is accepted and
    // runs to run-completed.
    engine->set_engine_ready(0);
    auto answer = app.commands.call("start_run", one_macro_request);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(app.events_until("run-completed").back(), "run-completed {}");
}

TEST(RunCommands, WithoutTheRunManagerEveryCommandSaysSo) {
    // Without AppFixture, create_run_manager is never called, so no run manager is in the state.
    CommandFixture commands(run_registry());
    // The same request goes to every command; even start_run, whose request is valid, gets only
    // the state error naming the command.
    for (const char* command : {"get_run_status", "start_run", "pause_run", "resume_run", "stop_run"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(
            commands.call(command, one_macro_request),
            testing::error(fmt::format("state not managed for field `runManager` on command `{}`. You must "
                                       "call `.manage()` before using this command",
                                       command)));
    }
}

TEST(RunCommands, ARunReachesThePagesAndTheNotificationServiceInOrder) {
    AppFixture app;
    auto answer = app.commands.call("start_run", one_macro_request);
    ASSERT_TRUE(answer.has_value()) << answer.error();

    // The Running notification falls between run-macro-started and the first step, and the
    // Completed one between run-macro-finished and run-progress; each also reaches the pages as
    // app-notification.
    EXPECT_THAT(
        app.events_until("run-completed"),
        ElementsAre(
            R"(run-started {"totalIterations":1,"runId":"r-1"})",
            R"(run-macro-started {"macroId":"m1","macroName":"Greet","index":0,"total":1})",
            R"(app-notification {"body":"Automation is now executing","title":"Running 'Greet'"})",
            R"(run-macro-step {"macroId":"m1","current":1,"total":1})",
            R"(run-macro-finished {"macroId":"m1","macroName":"Greet","index":0,"total":1})",
            "app-notification {\"body\":\"1 steps \u00b7 no errors\",\"title\":\"Completed 'Greet'\"}",
            R"(run-progress {"completed":1,"total":1,"progress":1.0})",
            R"(run-summary {"totalSteps":1,"executed":1,"skipped":0,"errors":0,"durationSeconds":0,"macroCount":1,"smartActions":{"skipped":0,"errors":0,"executed":1}})",
            R"(run-completed {})"));
    // The notifier receives the same two posts, in the same order.
    EXPECT_THAT(app.journal.entries(), ElementsAre("post Running 'Greet' body=Automation is now executing",
                                                   "post Completed 'Greet' body=1 steps \u00b7 no errors"));
    EXPECT_EQ(app.platform->posted().size(), 2u);  // the key's press and release
}

TEST(RunCommands, StopIsAnsweredWhileAResumeWaitsForItsEntry) {
    AppFixture app;
    // Two type 5 events at 0 s and 30 s of real time, so the entry keeps playing long after the
    // pause.
    const Json request = Json::parse(R"({"request":{"sequence":[{"id":"m","name":"Long","events":[
        {"time":0,"type":5,"x":1,"y":1},{"time":30,"type":5,"x":2,"y":2}]}],"interval_secs":0,"countdown_secs":0}})");
    ASSERT_TRUE(app.commands.call("start_run", request).has_value());
    app.events_until("run-macro-step");  // the entry plays
    ASSERT_TRUE(app.commands.call("pause_run").has_value());

    std::promise<shell::Reply::Answer> resume_answer;
    auto resumed = resume_answer.get_future();
    // invoke takes a callback, so the resume's answer can arrive on another thread while the test
    // goes on; the promise carries it back.
    app.commands.shell().invoke(
        "resume_run", Json::object(), "main",
        [&resume_answer](shell::Reply::Answer answer) { resume_answer.set_value(answer); });
    app.events_until("run-resumed");
    // The entry plays on for half a minute, and the resume's answer waits for it; the stop does not.
    EXPECT_EQ(resumed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    auto stopped = app.commands.call("stop_run");
    ASSERT_TRUE(stopped.has_value());
    EXPECT_THAT(*stopped, ::testing::StartsWith(R"({"status":"idle")"));

    // The stop ends the resume's wait as well, and the resume answers the idle state it then
    // finds. value_or("error") makes an error answer fail the StartsWith.
    ASSERT_EQ(resumed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_THAT(resumed.get().value_or("error"), ::testing::StartsWith(R"({"status":"idle")"));
}

}  // namespace
}  // namespace pelliquart::runs
