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

}  // namespace
}  // namespace pelliquart::testing
