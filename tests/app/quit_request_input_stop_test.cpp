// A quit by the user while a playback runs and recorded steps wait unsaved: the input stops before the main
// page asks about the steps, and when the user keeps the application the playback stays ended, with the
// stop's own text, while the next playback plays. Guards against a question that lets the playback go on
// while the user reads it, and against a stop that cannot be taken back, after which nothing plays again.
#include "app/quit_request_input_stop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "app/unsaved_steps_quit.h"
#include "automation/automation_commands.h"
#include "automation/manager.h"
#include "store/store_commands.h"
#include "store/unsaved_recording.h"
#include "support/command_fixture.h"
#include "support/fake_platform.h"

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

}  // namespace
}  // namespace pelliquart::testing
