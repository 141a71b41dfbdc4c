// The engine's commands through the real back end (the command harness on the X11 platform) against the GTK
// fixture application, with the display and session bus of tests/support/run_in_x_session.sh.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "model/json.h"
#include "platform/x11/x11_platform.h"
#include "support/gtk_fixture_app.h"
#include "support/harness_child.h"
#include "support/temporary_directory.h"

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;

Json click(double time, platform::Point at) {
    return {{"time", time}, {"type", 1}, {"x", at.x}, {"y", at.y}, {"clickType", "left"}, {"clickCount", 1}};
}
Json key(double time, int type, int code, Json flags = nullptr) {
    return {{"time", time}, {"type", type}, {"keyCode", code}, {"flags", std::move(flags)}};
}

Json move(double time, platform::Point to) {
    return {{"time", time}, {"type", 5}, {"x", to.x}, {"y", to.y}};
}

// A recorded click on one of the fixture's check buttons, which are all named "checkbutton".
Json check_button_click(platform::Point recorded) {
    Json pressed = click(0.0, recorded);
    pressed["element"] = {{"role", "AXCheckBox"},
                          {"title", "checkbutton"},
                          {"appBundleId", "Pelliquart_gtk_fixture"},
                          {"originalX", recorded.x},
                          {"originalY", recorded.y}};
    return pressed;
}

// The fixture's window as a click recorded it while the window's drawn area began at `origin`.
Json fixture_window(platform::Point origin) {
    return {
        {"appId", "Pelliquart_gtk_fixture"}, {"title", "Input fixture"}, {"x", origin.x}, {"y", origin.y}};
}

platform::Point pointer() {
    auto platform = platform::x11::open_x11_platform();
    if (!platform) return {-1, -1};
    auto source = (*platform)->create_event_source();
    if (!source) return {-1, -1};
    return (*source)->pointer_location().value_or(platform::Point{-1, -1});
}

class AutomationX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        auto ready = wait_until_ready(app_);
        ASSERT_TRUE(ready.has_value()) << "the fixture did not come up";
        layout_ = *ready;
        ASSERT_NE(harness_.call("initialize_automation_engine").find(R"("state":"ready")"),
                  std::string::npos);
    }

    FixtureApp app_;
    FixtureLayout layout_;
    TemporaryDirectory data_;
    Harness harness_{data_};
};

TEST_F(AutomationX11, APlayedMacroTypesIntoTheFieldAndClicksTheButton) {
    const Json events = {
        click(0.0, layout_.entry),
        key(0.2, 10, 0x04, Json::array({"shift"})),  // H
        key(0.25, 11, 0x04, Json::array({"shift"})),
        key(0.3, 10, 0x22),  // i
        key(0.35, 11, 0x22),
        click(0.5, layout_.button),
    };
    EXPECT_EQ(harness_.call("play_macro", {{"events", events}}), R"({"ok":"Playing back 6 events"})");
    EXPECT_EQ(app_.wait_for("text Hi"), "text Hi");
    EXPECT_EQ(app_.wait_for("clicks "), "clicks 1");
}

TEST_F(AutomationX11, PointerCommandsLandWhereAsked) {
    EXPECT_EQ(harness_.call("move_mouse", {{"x", 300.4}, {"y", 500.6}}),
              R"x({"ok":"Mouse moved to (300, 501)"})x");
    EXPECT_EQ(pointer(), (platform::Point{300, 501}));

    const auto button =
        fmt::format(R"x({{"ok":"Left click at ({}, {})"}})x", layout_.button.x, layout_.button.y);
    EXPECT_EQ(harness_.call("left_click", {{"x", layout_.button.x}, {"y", layout_.button.y}}), button);
    EXPECT_EQ(app_.wait_for("clicks "), "clicks 1");
    // Only one coordinate: the click lands where the pointer is, on the button.
    EXPECT_EQ(harness_.call("left_click", {{"x", 5}}), button);
    EXPECT_EQ(app_.wait_for("clicks "), "clicks 2");
}

TEST_F(AutomationX11, ACancelEndsAPlaybackInItsLongGap) {
    const Json events = {key(0, 11, 0x04), key(30, 11, 0x04)};
    const auto began = std::chrono::steady_clock::now();
    harness_.send("play_macro", {{"events", events}});
    std::this_thread::sleep_for(300ms);
    harness_.send("cancel_playback");
    EXPECT_EQ(harness_.answer(), R"({"err":"Failed to play macro: Playback cancelled"})");
    EXPECT_EQ(harness_.answer(), R"({"ok":null})");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

// Control+Escape stops a playback from the user's keyboard, but not when the macro itself types it: the
// application's own input never reaches its stop-key watcher. The user is xdotool, an X client of its own.
TEST_F(AutomationX11, OnlyTheUsersStopKeyStopsAPlayback) {
    const Json control = Json::array({"ctrl"});
    struct Case {
        const char* name;
        Json events;
        bool user_presses_the_stop_key;
        std::string answer;
        std::string clicks;
    };
    const std::vector<Case> cases = {
        {"typed by the macro",
         {key(0.1, 10, 53, control), key(0.15, 11, 53, control), click(0.6, layout_.button)},
         false,
         R"({"ok":"Playing back 3 events"})",
         "clicks 1"},
        {"typed by the user",
         {key(0, 11, 0x04), click(30, layout_.button)},
         true,
         R"({"err":"Failed to play macro: Playback cancelled"})",
         ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        harness_.send("play_macro", {{"events", test.events}});
        if (test.user_presses_the_stop_key) {
            std::this_thread::sleep_for(500ms);
            ASSERT_EQ(std::system("xdotool key ctrl+Escape"), 0);
        }
        EXPECT_EQ(harness_.answer(std::chrono::seconds(20)), test.answer);
        if (!test.clicks.empty()) {
            EXPECT_EQ(app_.wait_for("clicks "), test.clicks);
        }
    }
}

// Playbacks, recordings and engine restarts sent in waves without waiting for one another, so that the
// captures they open and close (each playback's stop-key watcher, each recording's) come and go on many
// threads at once: every command is answered, the back end stays up, and the sanitizer build reports no tear.
TEST(AutomationX11Overlap, PlaybacksRecordingsAndRestartsInFlightTogetherAreAllAnswered) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
    const Json moves = {{"events", Json::array({move(0, {40, 40}), move(0.01, {60, 50})})}};
    const std::vector<std::pair<std::string, Json>> round = {
        {"play_macro", moves},
        {"start_recording", Json::object()},
        {"play_macro", moves},
        {"restart_automation_engine", Json::object()},
        {"stop_recording", Json::object()},
        {"play_macro", moves},
        {"cancel_playback", Json::object()},
        {"move_mouse", {{"x", 70}, {"y", 70}}},
    };
    constexpr int waves = 6;
    constexpr int rounds_a_wave = 25;
    for (int wave = 0; wave < waves; ++wave) {
        SCOPED_TRACE(wave);
        for (int index = 0; index < rounds_a_wave; ++index) {
            for (const auto& [command, arguments] : round)
                harness.send(command, arguments);
        }
        for (std::size_t index = 0; index < rounds_a_wave * round.size(); ++index) {
            const auto answer = harness.answer(std::chrono::seconds(30));
            ASSERT_TRUE(answer.starts_with(R"({"ok")") || answer.starts_with(R"({"err")"))
                << "command " << index << ": " << answer;
        }
    }
    EXPECT_NE(harness.call("get_automation_status").find(R"("state")"), std::string::npos);
}

// Two buttons named Count, the first in the window's order greyed out: a recorded click on Count, even one
// recorded right on the greyed-out button's spot, presses the one that takes clicks.
TEST(AutomationX11Twins, OfTwoSameNamedButtonsTheEnabledOneIsPressed) {
    FixtureApp app({"--disabled-twin"});
    auto layout = wait_until_ready(app);
    ASSERT_TRUE(layout.has_value()) << "the fixture did not come up";
    ASSERT_TRUE(layout->twin.has_value());
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

    Json pressed = click(0.0, *layout->twin);
    pressed["element"] = {{"role", "AXButton"},
                          {"title", "Count"},
                          {"originalX", layout->twin->x},
                          {"originalY", layout->twin->y}};
    EXPECT_EQ(harness.call("play_macro", {{"events", Json::array({pressed})}}),
              R"({"ok":"Playing back 1 events"})");
    EXPECT_EQ(app.wait_for("clicks "), "clicks 1");
}

// Six check buttons of one name, the second clicked when recorded: the second is toggled, where it was and
// after its window moved, not the first of the name.
TEST(AutomationX11Checks, OfSixSameNamedCheckButtonsTheOneClickedIsToggled) {
    const platform::Point window_at{500, 400};
    FixtureApp app({"--checks", "--at", "500", "400"});
    const auto checks_line = app.wait_for("checks ");
    ASSERT_TRUE(checks_line.has_value()) << "the fixture did not come up";
    std::istringstream words(checks_line->substr(7));
    std::vector<platform::Point> checks;
    for (platform::Point check; words >> check.x >> check.y;)
        checks.push_back(check);
    ASSERT_EQ(checks.size(), 6u);
    ASSERT_TRUE(wait_until_ready(app).has_value());
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

    struct Case {
        const char* name;
        platform::Point moved_by;  // since the recording
    };
    const Case cases[] = {{"in place", {0, 0}}, {"after the window moved", {200, 100}}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const platform::Point recorded{checks[1].x - test.moved_by.x, checks[1].y - test.moved_by.y};
        Json pressed = check_button_click(recorded);
        pressed["window"] = fixture_window({window_at.x - test.moved_by.x, window_at.y - test.moved_by.y});
        EXPECT_EQ(harness.call("play_macro", {{"events", Json::array({pressed})}}),
                  R"({"ok":"Playing back 1 events"})");
        EXPECT_EQ(app.wait_for("toggled "), "toggled 2");
    }
}

// Same-named check buttons packed a few pixels apart or none, as in rows and tool bars, with a click recorded
// a pixel or three inside the second's top edge: the second is toggled, not the first, which lies within a
// few pixels and comes first in the tree.
TEST(AutomationX11Checks, OfPackedSameNamedCheckButtonsTheOneThatHeldTheClickIsToggled) {
    for (const int spacing : {0, 1, 2}) {
        SCOPED_TRACE(spacing);
        FixtureApp app({"--checks-spacing", std::to_string(spacing)});
        const auto checks_line = app.wait_for("checks ");
        const auto tops_line = app.wait_for("check-tops ");
        ASSERT_TRUE(checks_line.has_value() && tops_line.has_value()) << "the fixture did not come up";
        std::istringstream centres(checks_line->substr(7));
        std::istringstream tops(tops_line->substr(11));
        platform::Point first_centre;
        platform::Point second_centre;
        double first_top = 0;
        double second_top = 0;
        centres >> first_centre.x >> first_centre.y >> second_centre.x >> second_centre.y;
        tops >> first_top >> second_top;
        ASSERT_TRUE(centres && tops);
        // The first really lies within a few pixels of the click (its centre rounds down by up to a pixel).
        const double first_bottom = 2 * first_centre.y - first_top;
        ASSERT_LE(second_top - first_bottom, spacing + 1);
        ASSERT_TRUE(wait_until_ready(app).has_value());
        TemporaryDirectory data;
        Harness harness(data);
        ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
        for (const int inside : {1, 2, 3}) {
            SCOPED_TRACE(inside);
            const platform::Point recorded{second_centre.x, second_top + inside};
            EXPECT_EQ(harness.call("play_macro", {{"events", Json::array({check_button_click(recorded)})}}),
                      R"({"ok":"Playing back 1 events"})");
            EXPECT_EQ(app.wait_for("toggled "), "toggled 2");
        }
    }
}

// The last of the lines that start with `prefix`, once none has come for a moment.
std::optional<std::string> last_line(FixtureApp& app, const std::string& prefix) {
    std::optional<std::string> last;
    while (auto line = app.wait_for(prefix, std::chrono::milliseconds(1500)))
        last = std::move(line);
    return last;
}

// A drag along the fixture's scale, recorded before its window moved, replays along the scale where it is
// now and leaves it at the value it reaches in place.
TEST(AutomationX11Drags, AScaleDragReachesItsValueAfterTheWindowMoved) {
    const platform::Point window_at{500, 400};
    struct Case {
        const char* name;
        platform::Point moved_by;  // since the recording
    };
    const Case cases[] = {{"in place", {0, 0}}, {"after the window moved", {200, 100}}};
    std::optional<std::string> reached_in_place;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FixtureApp app({"--scale", "--at", "500", "400"});
        const auto scale_line = app.wait_for("scale ");
        ASSERT_TRUE(scale_line.has_value()) << "the fixture did not come up";
        std::istringstream words(scale_line->substr(6));
        double left = 0;
        double y = 0;
        double right = 0;
        ASSERT_TRUE(words >> left >> y >> right);
        ASSERT_TRUE(wait_until_ready(app).has_value());
        TemporaryDirectory data;
        Harness harness(data);
        ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

        const double recorded_y = y - test.moved_by.y;
        const auto along = [&](double share) { return left + (right - left) * share - test.moved_by.x; };
        Json pressed = {{"time", 0.0},     {"type", 1},           {"x", along(0.1)},
                        {"y", recorded_y}, {"clickType", "left"}, {"clickCount", 1}};
        pressed["window"] = fixture_window({window_at.x - test.moved_by.x, window_at.y - test.moved_by.y});
        Json events = Json::array({pressed});
        for (int step = 1; step <= 6; ++step) {
            events.push_back(
                {{"time", 0.05 * step}, {"type", 6}, {"x", along(0.1 + 0.1 * step)}, {"y", recorded_y}});
        }
        events.push_back({{"time", 0.4}, {"type", 2}, {"x", along(0.7)}, {"y", recorded_y}});
        EXPECT_EQ(harness.call("play_macro", {{"events", events}}), R"({"ok":"Playing back 8 events"})");
        const auto reached = last_line(app, "value ");
        ASSERT_TRUE(reached.has_value()) << "the scale did not move";
        if (!reached_in_place) {
            reached_in_place = reached;
            EXPECT_NE(*reached, "value 0");
        } else {
            EXPECT_EQ(reached, reached_in_place);
        }
    }
}

// GTK 4 answers positions relative to its window: its button is still found where it is on the screen.
TEST(AutomationX11Gtk4, AButtonOfAGtk4WindowIsFoundAndPressed) {
    FixtureApp app({"--at", "420", "300"}, PELLIQUART_GTK4_FIXTURE);
    auto layout = wait_until_ready(app);
    ASSERT_TRUE(layout.has_value()) << "the fixture did not come up";
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
    // Recorded elsewhere: only the search can find it.
    Json pressed = click(0.0, {5, 5});
    pressed["element"] = {{"role", "AXButton"}, {"title", "Count"}, {"originalX", 5}, {"originalY", 5}};
    EXPECT_EQ(harness.call("play_macro", {{"events", Json::array({pressed})}}),
              R"({"ok":"Playing back 1 events"})");
    EXPECT_EQ(app.wait_for("clicks "), "clicks 1");
}

// A click into a text field without a name goes to the same place inside its window wherever the window is
// now, and its release with it, so that the typing after it lands in the field. A click whose window or
// element is not there (closed, minimised) falls back to where it was recorded, and the result says so.
TEST(AutomationX11Windows, AClickFollowsItsWindowOrSaysItFellBack) {
    FixtureApp app({"--at", "500", "400"});
    auto layout = wait_until_ready(app);
    ASSERT_TRUE(layout.has_value()) << "the fixture did not come up";
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

    // Recorded when the window stood 200 px further left and 100 px higher.
    const platform::Point recorded{layout->entry.x - 200, layout->entry.y - 100};
    const auto typed_into = [&](const std::string& title) {
        Json press = click(0.0, recorded);
        press["element"] = {{"role", "AXTextField"}, {"originalX", recorded.x}, {"originalY", recorded.y}};
        press["window"] = {{"appId", "Pelliquart_gtk_fixture"}, {"title", title}, {"x", 300}, {"y", 300}};
        const Json release = {{"time", 0.05}, {"type", 2}, {"x", recorded.x}, {"y", recorded.y}};
        return Json::array({press, release, key(0.3, 10, 0x04, Json::array({"shift"})), key(0.35, 10, 0x22)});
    };
    EXPECT_EQ(harness.call("play_macro", {{"events", typed_into("Input fixture")}}),
              R"({"ok":"Playing back 4 events"})");
    EXPECT_EQ(app.wait_for("text Hi"), "text Hi");
    EXPECT_EQ(pointer(), layout->entry);

    EXPECT_EQ(harness.call("play_macro", {{"events", typed_into("Closed window")}}),
              R"({"ok":"Playing back 4 events; 1 click and 2 keys did not play: 'Closed window' is not open, )"
              R"(typing not played: its click did not play"})");

    // Minimised: its button is not searched out, however the toolkit calls it.
    ASSERT_EQ(std::system(("xdotool windowunmap --sync " + std::to_string(layout->window)).c_str()), 0);
    Json pressed = click(0.0, layout->button);
    pressed["element"] = {{"role", "AXButton"},
                          {"title", "Count"},
                          {"originalX", layout->button.x},
                          {"originalY", layout->button.y}};
    EXPECT_EQ(harness.call("play_macro", {{"events", Json::array({pressed})}}),
              R"({"ok":"Playing back 1 events; 1 click did not play: 'Count' not found"})");
}

}  // namespace
}  // namespace pelliquart::testing
