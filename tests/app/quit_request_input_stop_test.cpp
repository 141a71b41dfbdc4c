// A quit by the user while a playback runs and recorded steps wait unsaved: the input stops before the main
// page asks about the steps, and when the user keeps the application the playback stays ended, with the
// stop's own text, while the next playback plays. Guards against a question that lets the playback go on
// while the user reads it, and against a stop that cannot be taken back, after which nothing plays again.
#include "app/quit_request_input_stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/unsaved_steps_quit.h"
#include "automation/automation_commands.h"
#include "automation/manager.h"
#include "platform/input_stop.h"
#include "store/store_commands.h"
#include "store/unsaved_recording.h"
#include "support/command_fixture.h"
#include "support/fake_platform.h"
#include "support/virtual_clock.h"

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;

CommandRegistry quit_registry() {
    CommandRegistry registry;
    automation::register_automation_commands(registry);
    register_quit_request_commands(registry);
    return registry;
}

// `count` pointer moves 10 ms apart.
Json pointer_moves(int count) {
    Json events = Json::array();
    for (int index = 0; index < count; ++index)
        events.push_back(Json{{"time", index * 0.01}, {"type", 5}, {"x", 100 + index}, {"y", 100}});
    return Json{{"events", events}};
}

// The engine on the fake platform behind the command path, with the main page there to ask.
struct Application {
    std::shared_ptr<platform::SteadyClock> clock = std::make_shared<platform::SteadyClock>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(*clock);
    CommandFixture commands{quit_registry(), {shell::WindowInfo{"main", true, false, std::nullopt, {}}}};
    std::vector<int> quits;
    std::function<void(int)> quit_by_user;

    Application() {
        commands.app().state().manage<platform::Platform>(platform);
        automation::create_automation_manager(commands.app());
        platform->set_trusted(true);
        EXPECT_TRUE(commands.call("initialize_automation_engine"));
        quit_by_user = quit_asking_first(commands.app(), [this](int status) { quits.push_back(status); });
    }

    // Waits, bounded, until the platform has taken at least `count` events.
    bool posted_at_least(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (platform->posted().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        return platform->posted().size() >= count;
    }
};

TEST(QuitRequestInputStop, AQuitTheUserTakesBackLeavesThePlaybackStoppedAndTheNextOnePlays) {
    Application application;
    unsaved_recording(application.commands.app()).keep(Json{{"id", "draft"}, {"steps", Json::array()}});
    // 20 s of moves: it would still be playing long after every bound below.
    auto playing = application.commands.start("play_macro", pointer_moves(2000));
    ASSERT_TRUE(application.posted_at_least(5));

    application.quit_by_user(0);
    // The page has not answered yet: the playback ends all the same.
    ASSERT_EQ(playing.wait_for(5s), std::future_status::ready) << "the playback went on while the page asks";
    EXPECT_EQ(playing.get(), error("Failed to play macro: Playback cancelled"));
    const std::size_t posted_at_question = application.platform->posted().size();
    EXPECT_TRUE(application.commands.call("answer_quit_request", {{"answer", "asking"}}));
    EXPECT_TRUE(application.commands.call("answer_quit_request", {{"answer", "stay"}}));
    EXPECT_EQ(application.quits, std::vector<int>{});
    EXPECT_EQ(application.platform->posted().size(), posted_at_question);

    // Kept: input goes on, for the next playback and for a pointer command.
    EXPECT_TRUE(application.commands.call("play_macro", pointer_moves(3)));
    EXPECT_EQ(application.platform->posted().size(), posted_at_question + 3);
    EXPECT_TRUE(application.commands.call("move_mouse", {{"x", 5}, {"y", 6}}));
}

// What the holds did, as "raise <s>" and "lift <s>" with the virtual seconds since the first call.
class HoldLog {
  public:
    explicit HoldLog(const VirtualClock& clock) : clock_(clock), start_(clock.now()) {}
    void note(const char* what) {
        std::lock_guard lock(mutex_);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - start_).count();
        done_.push_back(std::string(what) + " " + std::to_string(seconds));
        changed_.notify_all();
    }
    // Waits, bounded, until `count` things were done; answers them.
    std::vector<std::string> after(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return done_.size() >= count; });
        return done_;
    }

  private:
    const VirtualClock& clock_;
    const platform::Clock::TimePoint start_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> done_;
};

// A quit call raises the hold before the main thread has handled it, and GTK may still refuse the call: the
// hold lifts at its limit unless the call's quit request takes it over. Guards against a refused call that
// holds input for the rest of the session.
TEST(QuitCallHolds, AHoldLastsUntilItsRequestOrItsLimit) {
    struct Case {
        const char* name;
        // Done when the first call's limit is reached.
        std::function<void(QuitCallHolds&)> at_the_limit;
        std::vector<std::string> done;
    };
    const Case cases[] = {
        {"a call that no request follows lifts at its limit", [](QuitCallHolds&) {}, {"raise 0", "lift 5"}},
        {"the call's request keeps it",
         [](QuitCallHolds& holds) { holds.request_arrived(); },
         {"raise 0", "raise 5"}},
        {"a second call lifts at its own limit",
         [](QuitCallHolds& holds) { holds.call_arrived(); },
         {"raise 0", "raise 5", "lift 10"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto clock = std::make_shared<VirtualClock>();
        HoldLog log(*clock);
        std::vector<std::string> done;
        {
            QuitCallHolds holds(
                clock, [&log] { log.note("raise"); }, [&log] { log.note("lift"); });
            std::atomic<bool> reached{false};
            clock->on_sleep([&](platform::Clock::TimePoint) {
                if (!reached.exchange(true)) test.at_the_limit(holds);
            });
            holds.call_arrived();
            done = log.after(test.done.size());
            // Whatever else it would do comes before its end.
            clock->on_sleep({});
        }
        EXPECT_EQ(done, test.done);
        EXPECT_EQ(log.after(0), test.done);
    }
}

// The hold of a quit over the application's wiring, where the platform's input stop answers whether input is
// held: it goes when no request follows the call, when the user keeps the application, and when the page
// that asked goes away with its question open.
TEST(QuitRequestInputStop, TheHoldGoesWhenNothingIsLeftToAnswerTheQuit) {
    enum class Step { Call, Request, Asking, Stay, MainPageGone, OtherPageGone };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool held;
        std::size_t questions;  // how many times the page was asked
    };
    const Case cases[] = {
        {"a call that no request follows", {Step::Call}, false, 0},
        {"a call and its request, asking", {Step::Call, Step::Request, Step::Asking}, true, 1},
        {"kept by the user", {Step::Call, Step::Request, Step::Asking, Step::Stay}, false, 1},
        {"the page goes away with its question open",
         {Step::Call, Step::Request, Step::Asking, Step::MainPageGone},
         false,
         1},
        {"another window's page going away changes nothing",
         {Step::Request, Step::Asking, Step::OtherPageGone},
         true,
         1},
        {"after the page went away a quit asks again",
         {Step::Request, Step::Asking, Step::MainPageGone, Step::Request},
         true,
         2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Application application;
        App& app = application.commands.app();
        unsaved_recording(app).keep(Json{{"id", "draft"}, {"steps", Json::array()}});
        auto clock = std::make_shared<VirtualClock>();
        limit_quit_call_holds(app, clock);
        for (const auto step : test.steps) {
            switch (step) {
                case Step::Call:
                    stop_input_for_quit_call(app);
                    break;
                case Step::Request:
                    application.quit_by_user(0);
                    break;
                case Step::Asking:
                    EXPECT_TRUE(application.commands.call("answer_quit_request", {{"answer", "asking"}}));
                    break;
                case Step::Stay:
                    EXPECT_TRUE(application.commands.call("answer_quit_request", {{"answer", "stay"}}));
                    break;
                case Step::MainPageGone:
                    quit_question_page_gone(app, "main");
                    break;
                case Step::OtherPageGone:
                    quit_question_page_gone(app, "miniplayer");
                    break;
            }
        }
        // A lift at the limit comes from the holds' own thread, soon after the call on the virtual clock;
        // once the request has come, no lift follows.
        if (!test.held) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (platform::input_stopped_for_quit() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(platform::input_stopped_for_quit(), test.held);
        EXPECT_TRUE(application.quits.empty());
        std::size_t questions = 0;
        for (const auto& event : application.commands.shell().emitted_events())
            questions += event.name == "quit-requested";
        EXPECT_EQ(questions, test.questions);
        resume_input_after_kept_quit();
    }
}

}  // namespace
}  // namespace pelliquart::testing
