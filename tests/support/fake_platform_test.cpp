// The fake platform and the virtual clock that the engine's tests stand on.
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include "support/virtual_clock.h"

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;
using platform::EventType;
using platform::KeyDirection;

TEST(FakePlatform, PostedEventsCarryTheVirtualTimeOfTheirPost) {
    VirtualClock clock;
    FakePlatform fake(clock);
    auto source = fake.create_event_source();
    ASSERT_TRUE(source.has_value());
    ASSERT_TRUE((*source)->post_mouse(EventType::MouseMoved, {10, 20}, 0));
    clock.sleep_for(1500ms);
    ASSERT_TRUE((*source)->post_key(0, KeyDirection::Down, platform::flags::command));
    clock.sleep_for(0ms);
    ASSERT_TRUE((*source)->post_scroll(2, 0));

    const auto posted = fake.posted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].at.time_since_epoch(), 0ms);
    EXPECT_EQ(posted[1].at.time_since_epoch(), 1500ms);
    EXPECT_EQ(posted[2].at.time_since_epoch(), 1500ms);
    EXPECT_EQ(posted[1].flags, platform::flags::command);
    EXPECT_EQ(clock.sleeps(), (std::vector<platform::Clock::Duration>{1500ms, 0ms}));
    EXPECT_EQ((*source)->pointer_location(), (platform::Point{10, 20}));
}

TEST(FakePlatform, SleepHookSeesTheTimeAfterEachSleep) {
    VirtualClock clock;
    std::vector<platform::Clock::Duration> seen;
    clock.on_sleep([&](platform::Clock::TimePoint at) { seen.push_back(at.time_since_epoch()); });
    clock.sleep_for(10ms);
    clock.advance(5ms);
    clock.sleep_for(1ms);
    EXPECT_EQ(seen, (std::vector<platform::Clock::Duration>{10ms, 16ms}));
}

TEST(FakePlatform, FailureSwitchesFailTheirServiceOnly) {
    VirtualClock clock;
    FakePlatform fake(clock);
    auto source = fake.create_event_source();
    ASSERT_TRUE(source.has_value());
    fake.set_failures({.key_up = true});
    EXPECT_TRUE((*source)->post_key(4, KeyDirection::Down, 0));
    EXPECT_EQ((*source)->post_key(4, KeyDirection::Up, 0),
              std::unexpected(std::string("fake key up failure")));
    EXPECT_EQ(fake.posted().size(), 1u) << "a failed post leaves no trace";
    fake.set_failures({.event_source = true});
    EXPECT_FALSE(fake.create_event_source().has_value());
}

TEST(FakePlatform, CaptureDeliversOneScriptedSliceEachDispatch) {
    VirtualClock clock;
    FakePlatform fake(clock);
    auto capture = fake.open_capture();
    ASSERT_TRUE(capture.has_value());
    platform::CapturedEvent down{.type = EventType::LeftMouseDown, .location = {5, 5}, .click_state = 1};
    platform::CapturedEvent up{.type = EventType::LeftMouseUp, .location = {5, 5}, .click_state = 1};
    fake.script_capture({down, up});
    fake.script_capture({});

    std::vector<platform::CapturedEvent> received;
    const auto sink = [&](const platform::CapturedEvent& event) { received.push_back(event); };
    EXPECT_EQ((*capture)->dispatch(10ms, sink), 2u);
    EXPECT_EQ((*capture)->dispatch(10ms, sink), 0u);
    EXPECT_EQ(clock.now().time_since_epoch(), 0ms) << "a scripted slice is there at once";
    EXPECT_EQ((*capture)->dispatch(10ms, sink), 0u);
    EXPECT_EQ(clock.now().time_since_epoch(), 10ms) << "with nothing scripted the wait runs out";
    EXPECT_EQ(received, (std::vector<platform::CapturedEvent>{down, up}));
}

TEST(FakePlatform, TrustAndPowerAssertions) {
    VirtualClock clock;
    FakePlatform fake(clock);
    fake.set_trusted(false);
    EXPECT_FALSE(fake.is_input_trusted());
    EXPECT_FALSE(fake.prompt_input_trust());
    EXPECT_EQ(fake.trust_queries(), 1);
    EXPECT_EQ(fake.trust_prompts(), 1);

    auto id = fake.create_power_assertion("Pelliquart Keep-Awake");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(fake.active_power_assertions().at(*id), "Pelliquart Keep-Awake");
    EXPECT_TRUE(fake.release_power_assertion(*id));
    EXPECT_FALSE(fake.release_power_assertion(*id));
}

// A scripted desktop: window 7 left of x 100 (its frame's title bar above y 20), a pop-up of process 42 from
// x 100 to 200, the bare desktop beyond.
std::optional<platform::PointTaker> scripted_desktop(platform::Point point) {
    if (point.x < 100) return platform::PointTaker{.window = 7, .pid = 41, .on_frame = point.y < 20};
    if (point.x < 200) return platform::PointTaker{.window = 8, .pid = 42, .popup = true};
    return std::nullopt;
}

TEST(FakePlatform, ACheckedPostGoesOutOnlyWhereItsTargetTakesThePoint) {
    struct Case {
        const char* name;
        EventType type;
        platform::Point at;
        platform::InputTarget target;
        platform::Arrival expected;
    };
    const platform::InputTarget seven{.window = 7};
    const platform::InputTarget seven_with_menus{.window = 7, .popup_pid = 42};
    const Case cases[] = {
        {"into the target", EventType::LeftMouseDown, {50, 50}, seven, {.posted = true, .reached = true}},
        {"into another window", EventType::RightMouseDown, {50, 50}, {.window = 9}, {.taken_by = 7}},
        {"on the target's frame",
         EventType::LeftMouseDown,
         {50, 10},
         seven,
         {.taken_by = 7, .on_frame = true}},
        {"into a pop-up of the named process",
         EventType::LeftMouseDown,
         {150, 50},
         seven_with_menus,
         {.posted = true, .reached = true}},
        {"into a pop-up, no process named", EventType::LeftMouseDown, {150, 50}, seven, {.taken_by = 8}},
        {"over the bare desktop", EventType::OtherMouseDown, {250, 50}, seven, {}},
        {"a release elsewhere", EventType::LeftMouseUp, {250, 50}, seven, {.posted = true}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        VirtualClock clock;
        FakePlatform fake(clock);
        fake.set_point_taker(scripted_desktop);
        auto source = fake.create_event_source();
        ASSERT_TRUE(source.has_value());
        const auto arrival = (*source)->post_button_into(test.type, test.at, 0, test.target);
        ASSERT_TRUE(arrival.has_value()) << arrival.error();
        EXPECT_EQ(*arrival, test.expected);
        const auto checked = fake.checked_posts();
        ASSERT_EQ(checked.size(), 1u);
        EXPECT_EQ(checked[0].target, test.target);
        EXPECT_EQ(checked[0].at, test.at);
        EXPECT_EQ(checked[0].arrival, test.expected);
        EXPECT_EQ(fake.posted(),
                  test.expected.posted ? std::vector{checked[0].event} : std::vector<PostedEvent>{})
            << "what went out is posted as post_mouse posts it";
        EXPECT_EQ((*source)->pointer_location(), test.expected.posted ? test.at : platform::Point{})
            << "a press withheld does not move the pointer either";
    }
}

TEST(FakePlatform, ACheckedScrollLooksWhereThePointerIs) {
    VirtualClock clock;
    FakePlatform fake(clock);
    auto source = fake.create_event_source();
    ASSERT_TRUE(source.has_value());
    const platform::InputTarget seven{.window = 7};
    EXPECT_EQ((*source)->post_scroll_into(3, 0, seven), (platform::Arrival{.posted = true, .reached = true}))
        << "until a desktop is scripted every target takes every point";
    fake.set_point_taker(scripted_desktop);
    fake.set_pointer({250, 50});
    EXPECT_EQ((*source)->post_scroll_into(3, 0, seven), platform::Arrival{});
    fake.set_pointer({50, 50});
    EXPECT_EQ((*source)->post_scroll_into(-1, 2, seven),
              (platform::Arrival{.posted = true, .reached = true}));
    const auto posted = fake.posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].scroll_dy, -1);
    EXPECT_EQ(posted[1].scroll_dx, 2);
    const auto checked = fake.checked_posts();
    ASSERT_EQ(checked.size(), 3u);
    EXPECT_EQ(checked[1].at, (platform::Point{250, 50}));
    EXPECT_FALSE(checked[1].arrival.posted);
    EXPECT_EQ(checked[2].at, (platform::Point{50, 50}));
    EXPECT_EQ(checked[2].event, posted[1]);
}

}  // namespace
}  // namespace pelliquart::testing
