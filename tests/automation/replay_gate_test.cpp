#include "automation/replay_gate.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using platform::Arrival;
using platform::EventType;
using platform::Point;

// An event source whose checked posts answer as scripted, one answer a post in turn; it writes down what it
// sent, as "down 10,20", "up 10,20", "move 5,5", "scroll 3", "key 4".
class ScriptedSource final : public platform::EventSource {
  public:
    std::vector<Arrival> answers;  // for the checked posts, in turn; past the end: reached
    std::vector<std::string> sent;
    std::vector<std::uint64_t> targets;  // the window each checked post was held to

    std::expected<void, std::string> post_mouse(EventType type, Point point, std::uint32_t) override {
        sent.push_back(fmt::format("{} {},{}", name(type), point.x, point.y));
        return {};
    }
    std::expected<void, std::string> post_key(std::uint16_t key, platform::KeyDirection direction,
                                              std::uint64_t) override {
        if (direction == platform::KeyDirection::Down) sent.push_back(fmt::format("key {}", key));
        return {};
    }
    std::expected<void, std::string> post_scroll(std::int32_t dy, std::int32_t) override {
        sent.push_back(fmt::format("scroll {}", dy));
        return {};
    }
    std::expected<Point, std::string> pointer_location() override { return Point{5, 5}; }
    std::expected<Arrival, std::string> post_button_into(EventType type, Point point, std::uint32_t button,
                                                         const platform::InputTarget& target) override {
        targets.push_back(target.window);
        const auto answer = next();
        const bool down = type == EventType::LeftMouseDown || type == EventType::RightMouseDown;
        if (answer.posted || !down) (void)post_mouse(type, point, button);
        return Arrival{answer.posted || !down, answer.reached, answer.taken_by, answer.on_frame};
    }
    std::expected<Arrival, std::string> post_scroll_into(std::int32_t dy, std::int32_t dx,
                                                         const platform::InputTarget& target) override {
        targets.push_back(target.window);
        const auto answer = next();
        if (answer.posted) (void)post_scroll(dy, dx);
        return answer;
    }

  private:
    Arrival next() {
        if (turn_ < answers.size()) return answers[turn_++];
        return Arrival{true, true, 0, false};
    }
    static const char* name(EventType type) {
        switch (type) {
            case EventType::LeftMouseDown:
            case EventType::RightMouseDown:
                return "down";
            case EventType::LeftMouseUp:
            case EventType::RightMouseUp:
                return "up";
            case EventType::MouseMoved:
                return "move";
            default:
                return "drag";
        }
    }
    std::size_t turn_ = 0;
};

class SteadyControl final : public PlaybackControl {
  public:
    std::expected<void, std::string> check_cancel() override { return {}; }
    std::expected<void, std::string> wait_while_paused() override { return {}; }
    void report_smart_action(const SmartActionEvent&) override {}
    std::expected<void, std::string> sleep_unless_cancelled(platform::Clock::Duration duration) override {
        clock_.sleep_for(duration);
        return {};
    }
    platform::Clock& clock() override { return clock_; }

  private:
    testing::VirtualClock clock_;
};

platform::ScreenWindow gamma_window() {
    platform::ScreenWindow window;
    window.pid = 7;
    window.title = "Gamma";
    window.id = 21;
    return window;
}

// Names the windows that took an input meant for another by their handle.
WindowNaming naming() {
    return [](std::uint64_t window, Point) -> std::optional<std::string> {
        static const std::map<std::uint64_t, std::string> titles = {{9, "Tooltip"}, {21, "Gamma"}};
        const auto found = titles.find(window);
        if (found == titles.end()) return std::nullopt;
        return found->second;
    };
}

// A press goes out only where the source finds its window taking the place at that instant: another window
// there (a tool tip mapped over the place after the last look: wrong target), the window manager's frame
// around it, or a release that no longer lands in it make the click one that did not play; nothing else of
// a double click follows a press that was not sent.
TEST(ReplayGate, AClickGoesOutOnlyWhereItsWindowTakesIt) {
    const Arrival reached{true, true, 0, false};
    const Arrival taken_by_tooltip{false, false, 9, false};
    struct Case {
        std::string name;
        std::optional<platform::ScreenWindow> window;
        std::uint32_t clicks;
        std::vector<Arrival> answers;
        std::vector<std::string> sent;
        std::optional<std::string> missed;
    };
    const Case cases[] = {
        {"its window takes it",
         gamma_window(),
         1,
         {reached, reached},
         {"down 10,20", "up 10,20"},
         std::nullopt},
        {"a window mapped over the place at the instant of the press",
         gamma_window(),
         1,
         {taken_by_tooltip},
         {},
         "'Save' was covered by 'Tooltip' as it was pressed"},
        {"the second press of a double click taken",
         gamma_window(),
         2,
         {reached, reached, taken_by_tooltip},
         {"down 10,20", "up 10,20"},
         "'Save' was covered by 'Tooltip' as it was pressed"},
        {"on the window manager's frame of its window",
         gamma_window(),
         1,
         {Arrival{false, false, 0, true}},
         {},
         "'Save' was pressed on its window's frame"},
        {"a press held back by the window manager, then taken by a window that came over the place",
         gamma_window(),
         1,
         {Arrival{true, false, 9, false}},
         {"down 10,20", "up 10,20"},
         "'Save' was covered by 'Tooltip' as it was pressed"},
        {"its release landing in another window",
         gamma_window(),
         1,
         {reached, Arrival{true, false, 9, false}},
         {"down 10,20", "up 10,20"},
         "'Save' was covered by 'Tooltip' as it was released"},
        {"a click without a window: posted as recorded",
         std::nullopt,
         1,
         {taken_by_tooltip},
         {"down 10,20", "up 10,20"},
         std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSource source;
        source.answers = test.answers;
        SteadyControl control;
        ReplayGate gate(source, naming());
        const ClickPlace place{{10, 20}, ClickPlace::Source::Element, test.window};
        const auto missed = gate.click(place, false, test.clicks, std::string("Save"), control);
        ASSERT_TRUE(missed);
        EXPECT_EQ(*missed, test.missed);
        EXPECT_EQ(source.sent, test.sent);
        for (const auto target : source.targets)
            EXPECT_EQ(target, 21u);
    }
}

// A drag whose press another window took holds no button: its path and release are not sent. One whose
// press went in is released where it ends, and also when the playback ends before its release.
TEST(ReplayGate, ADragWhosePressWasTakenSendsNothingMore) {
    ScriptedSource source;
    source.answers = {Arrival{false, false, 9, false}};
    {
        ReplayGate gate(source, naming());
        const ClickPlace place{{10, 20}, ClickPlace::Source::Window, gamma_window()};
        EXPECT_EQ(gate.press_drag(place, platform::MouseButton::Left, std::string("Slider")),
                  "'Slider' was covered by 'Tooltip' as it was pressed");
        EXPECT_FALSE(gate.dragging());
        gate.drag_to({30, 20});
        gate.release_drag({40, 20});
        EXPECT_TRUE(source.sent.empty());
        EXPECT_FALSE(gate.press_drag(place, platform::MouseButton::Left, std::string("Slider")));
        gate.drag_to({30, 20});
    }
    EXPECT_EQ(source.sent, (std::vector<std::string>{"down 10,20", "drag 30,20", "up 5,5"}));
}

// A wheel step goes out only where its window is under the pointer at that instant; without a window it goes
// wherever the pointer is.
TEST(ReplayGate, AWheelStepGoesOnlyIntoItsWindow) {
    struct Case {
        std::string name;
        std::optional<platform::ScreenWindow> window;
        std::vector<Arrival> answers;
        std::vector<std::string> sent;
        std::optional<std::string> missed;
    };
    const Case cases[] = {
        {"its window under the pointer", gamma_window(), {}, {"scroll 3"}, std::nullopt},
        {"another window under the pointer",
         gamma_window(),
         {Arrival{false, false, 9, false}},
         {},
         "scroll not played: 'Tooltip' is under the pointer"},
        {"no window to hold it to",
         std::nullopt,
         {Arrival{false, false, 9, false}},
         {"scroll 3"},
         std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSource source;
        source.answers = test.answers;
        ReplayGate gate(source, naming());
        EXPECT_EQ(gate.scroll(3, 0, test.window), test.missed);
        EXPECT_EQ(source.sent, test.sent);
    }
}

}  // namespace
}  // namespace pelliquart::automation
