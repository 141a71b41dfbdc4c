// Raw X device events to macOS-form captured events, and recognition of the application's own input.
#include "platform/x11/event_translation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace pelliquart::platform::x11 {
namespace {

using T = EventType;

// The cases show that screen_pixel clamps to the range 0 to extent minus 1 before it rounds, so
// values beyond int range cannot wrap. Halves round up: 100.5 gives 101. 1279.6 would round to
// 1280 but is held at 1279. NaN gives 0. An extent of 0 still yields pixel 0 rather than minus 1.
TEST(ScreenPixel, ClampsTheCoordinateBeforeRoundingIt) {
    struct Case {
        double coordinate;
        int extent;
        int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {100.4, 1280, 100},
        {100.5, 1280, 101},
        {-0.4, 1280, 0},
        {1279.4, 1280, 1279},
        {1279.6, 1280, 1279},
        {4294967396.0, 1280, 1279},  // 2^32 + 100: as an int it would wrap to 100
        {3e9, 1280, 1279},
        {1e308, 1280, 1279},
        {-4294967000.0, 1280, 0},  // as an int it would
                                   // wrap to 296
        {-1e308, 1280, 0},
        {infinity, 1024, 1023},
        {-infinity, 1024, 0},
        {nan, 1280, 0},
        {50, 0, 0},  // a screen without pixels still answers a pixel
    };
    for (const auto& c : cases) {
        // Names the coordinate and extent in a failure message, since the loop's cases otherwise
        // look alike.
        SCOPED_TRACE(::testing::Message() << c.coordinate << " on " << c.extent);
        EXPECT_EQ(screen_pixel(c.coordinate, c.extent), c.expected);
    }
}

// The parameter order differs from the aggregate's member order, where the time comes third.
// Callers pass the time last and may omit it, along with the state, to get 1000 ms and no buttons
// or modifiers.
RawDeviceEvent raw(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y,
                   std::uint16_t state = 0, std::uint32_t time_ms = 1000) {
    return {type, detail, time_ms, x, y, state};
}

// Button numbers here are the captured form, not X's. The expectations map left to 0, right to 1,
// middle to 2, and X buttons 8 and 9 to 3 and 4.
CapturedEvent mouse(T type, double x, double y, std::uint32_t button, std::int64_t clicks,
                    std::uint64_t mask = 0) {
    CapturedEvent event;
    event.type = type;
    event.location = {x, y};
    event.button = button;
    event.click_state = clicks;
    event.flags = mask;
    return event;
}

CapturedEvent motion(T type, double x, double y) {
    return mouse(type, x, y, 0, 0);
}

// The location defaults to 5, 6 because every key step in the table is raised at that point.
CapturedEvent key(T type, std::uint16_t code, std::uint64_t mask, double x = 5, double y = 6) {
    CapturedEvent event;
    event.type = type;
    event.location = {x, y};
    event.key_code = code;
    event.flags = mask;
    return event;
}

// dy comes before dx in the arguments. The table relies on this for the vertical steps from
// buttons 4 and 5 and the horizontal steps from 6 and 7.
CapturedEvent scroll(double x, double y, std::int32_t dy, std::int32_t dx) {
    CapturedEvent event;
    event.type = T::ScrollWheel;
    event.location = {x, y};
    event.scroll_dy = dy;
    event.scroll_dx = dx;
    return event;
}

// Short names keep each table row on one line.
constexpr std::uint8_t kp = x_event::key_press;
constexpr std::uint8_t kr = x_event::key_release;
constexpr std::uint8_t bp = x_event::button_press;
constexpr std::uint8_t br = x_event::button_release;
constexpr std::uint8_t mn = x_event::motion_notify;

// X key codes of the evdev keymap.
constexpr std::uint8_t key_a = 38;
constexpr std::uint8_t key_escape = 9;
constexpr std::uint8_t key_shift_l = 50;
constexpr std::uint8_t key_shift_r = 62;
constexpr std::uint8_t key_super_l = 133;
constexpr std::uint8_t key_control_l = 37;
constexpr std::uint8_t key_alt_l = 64;
constexpr std::uint8_t key_caps_lock = 66;

// An empty expected value means the translator must drop that raw event and return nothing.
struct Step {
    RawDeviceEvent input;
    std::optional<CapturedEvent> expected;
};

// All steps of a case go through one translator, so click counts and held modifiers carry from
// step to step.
struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Traced limits for multiple clicks. Presses at 1000 and 1300 ms give a count of 2, and 1700 gives
// 3, so a gap of exactly 400 ms still counts. A gap of 401 ms restarts at 1, and so does a 6-pixel
// move. Across the clock wrap, 0xFFFFFF00 to 0x10 is a 272 ms gap once the subtraction wraps as
// unsigned. While dragging, left wins over right, and middle alone is dropped. Lock adds no flag.
// Releasing one shift key keeps the shift flag while its twin is still held.
TEST(EventTranslation, SequencesTranslateExactly) {
    const Case cases[] = {
        {"pointer moves", {{raw(mn, 0, 100, 200), motion(T::MouseMoved, 100, 200)}}},
        {"drags by the button held",
         {{raw(mn, 0, 1, 2, x_state::button1), motion(T::LeftMouseDragged, 1, 2)},
          {raw(mn, 0, 3, 4, x_state::button3), motion(T::RightMouseDragged, 3, 4)},
          {raw(mn, 0, 5, 6, x_state::button1 | x_state::button3), motion(T::LeftMouseDragged, 5, 6)},
          {raw(mn, 0, 7, 8, x_state::button2), std::nullopt}}},
        {"left click",
         {{raw(bp, 1, 10, 20), mouse(T::LeftMouseDown, 10, 20, 0, 1)},
          {raw(br, 1, 10, 20, x_state::button1), mouse(T::LeftMouseUp, 10, 20, 0, 1)}}},
        {"right click",
         {{raw(bp, 3, 10, 20), mouse(T::RightMouseDown, 10, 20, 1, 1)},
          {raw(br, 3, 10, 20, x_state::button3), mouse(T::RightMouseUp, 10, 20, 1, 1)}}},
        {"middle and further buttons",
         {{raw(bp, 2, 1, 1), mouse(T::OtherMouseDown, 1, 1, 2, 1)},
          {raw(br, 2, 1, 1), mouse(T::OtherMouseUp, 1, 1, 2, 1)},
          {raw(bp, 8, 1, 1, 0, 5000), mouse(T::OtherMouseDown, 1, 1, 3, 1)},
          {raw(bp, 9, 1, 1, 0, 9000), mouse(T::OtherMouseDown, 1, 1, 4, 1)}}},
        {"double and triple click",
         {{raw(bp, 1, 50, 50, 0, 1000), mouse(T::LeftMouseDown, 50, 50, 0, 1)},
          {raw(br, 1, 50, 50, 0, 1050), mouse(T::LeftMouseUp, 50, 50, 0, 1)},
          {raw(bp, 1, 52, 48, 0, 1300), mouse(T::LeftMouseDown, 52, 48, 0, 2)},
          {raw(br, 1, 52, 48, 0, 1350), mouse(T::LeftMouseUp, 52, 48, 0, 2)},
          {raw(bp, 1, 55, 50, 0, 1700), mouse(T::LeftMouseDown, 55, 50, 0, 3)}}},
        {"too slow for a double click",
         {{raw(bp, 1, 50, 50, 0, 1000), mouse(T::LeftMouseDown, 50, 50, 0, 1)},
          {raw(bp, 1, 50, 50, 0, 1401), mouse(T::LeftMouseDown, 50, 50, 0, 1)}}},
        {"too far for a double click",
         {{raw(bp, 1, 50, 50, 0, 1000), mouse(T::LeftMouseDown, 50, 50, 0, 1)},
          {raw(bp, 1, 56, 50, 0, 1100), mouse(T::LeftMouseDown, 56, 50, 0, 1)}}},
        {"another button starts a new count",
         {{raw(bp, 1, 50, 50, 0, 1000), mouse(T::LeftMouseDown, 50, 50, 0, 1)},
          {raw(bp, 3, 50, 50, 0, 1100), mouse(T::RightMouseDown, 50, 50, 1, 1)},
          {raw(br, 1, 50, 50, 0, 1150), mouse(T::LeftMouseUp, 50, 50, 0, 1)}}},
        {"double click across the wrap of the server clock",
         {{raw(bp, 1, 9, 9, 0, 0xFFFFFF00u), mouse(T::LeftMouseDown, 9, 9, 0, 1)},
          {raw(bp, 1, 9, 9, 0, 0x10u), mouse(T::LeftMouseDown, 9, 9, 0, 2)}}},
        {"scroll steps: down and right are positive",
         {{raw(bp, 4, 30, 40), scroll(30, 40, -1, 0)},
          {raw(br, 4, 30, 40), std::nullopt},
          {raw(bp, 5, 30, 40), scroll(30, 40, 1, 0)},
          {raw(bp, 6, 30, 40), scroll(30, 40, 0, -1)},
          {raw(bp, 7, 30, 40), scroll(30, 40, 0, 1)}}},
        {"plain key",
         {{raw(kp, key_a, 5, 6), key(T::KeyDown, 0, 0)}, {raw(kr, key_a, 5, 6), key(T::KeyUp, 0, 0)}}},
        {"key with each modifier",
         {{raw(kp, key_a, 5, 6, x_state::shift), key(T::KeyDown, 0, flags::shift)},
          {raw(kp, key_a, 5, 6, x_state::control), key(T::KeyDown, 0, flags::control)},
          {raw(kp, key_a, 5, 6, x_state::mod1), key(T::KeyDown, 0, flags::alternate)},
          {raw(kp, key_a, 5, 6, x_state::mod4), key(T::KeyDown, 0, flags::command)},
          {raw(kp, key_escape, 5, 6, x_state::mod4 | x_state::shift),
           key(T::KeyDown, 53, flags::command | flags::shift)},
          {raw(kp, key_a, 5, 6, x_state::lock), key(T::KeyDown, 0, 0)}}},
        {"modifier keys change the flags",
         {{raw(kp, key_super_l, 5, 6), key(T::FlagsChanged, 55, flags::command)},
          {raw(kp, key_a, 5, 6, x_state::mod4), key(T::KeyDown, 0, flags::command)},
          {raw(kr, key_a, 5, 6, x_state::mod4), key(T::KeyUp, 0, flags::command)},
          {raw(kr, key_super_l, 5, 6, x_state::mod4), key(T::FlagsChanged, 55, 0)},
          {raw(kp, key_control_l, 5, 6), key(T::FlagsChanged, 59, flags::control)},
          {raw(kp, key_alt_l, 5, 6, x_state::control),
           key(T::FlagsChanged, 58, flags::control | flags::alternate)},
          {raw(kr, key_control_l, 5, 6, x_state::control | x_state::mod1),
           key(T::FlagsChanged, 59, flags::alternate)},
          {raw(kr, key_alt_l, 5, 6, x_state::mod1), key(T::FlagsChanged, 58, 0)}}},
        {"a modifier stays while its twin is held",
         {{raw(kp, key_shift_r, 5, 6), key(T::FlagsChanged, 60, flags::shift)},
          {raw(kp, key_shift_l, 5, 6, x_state::shift), key(T::FlagsChanged, 56, flags::shift)},
          {raw(kr, key_shift_l, 5, 6, x_state::shift), key(T::FlagsChanged, 56, flags::shift)},
          {raw(kr, key_shift_r, 5, 6, x_state::shift), key(T::FlagsChanged, 60, 0)}}},
        {"caps lock is a flag change without a flag",
         {{raw(kp, key_caps_lock, 5, 6), key(T::FlagsChanged, 57, 0)}}},
        {"keys off the table are dropped", {{raw(kp, 255, 5, 6), std::nullopt}}},
    };
    // A fresh translator per case keeps one case's click history and modifier state out of the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventTranslator translator;
        for (std::size_t index = 0; index < c.steps.size(); ++index) {
            SCOPED_TRACE(testing::Message() << "step " << index);
            const auto actual = translator.translate(c.steps[index].input);
            // ASSERT rather than EXPECT, so a step whose presence differs stops before the
            // expected value is dereferenced.
            ASSERT_EQ(actual.has_value(), c.steps[index].expected.has_value());
            if (!actual) continue;
            const auto& expected = *c.steps[index].expected;
            // The enum is compared as int so that gtest can print both values on failure.
            EXPECT_EQ(int(actual->type), int(expected.type));
            EXPECT_EQ(actual->location, expected.location);
            EXPECT_EQ(actual->key_code, expected.key_code);
            EXPECT_EQ(actual->flags, expected.flags);
            EXPECT_EQ(actual->button, expected.button);
            EXPECT_EQ(actual->click_state, expected.click_state);
            EXPECT_EQ(actual->scroll_dy, expected.scroll_dy);
            EXPECT_EQ(actual->scroll_dx, expected.scroll_dx);
        }
    }
}

// The command flag follows the configured mask, not a fixed modifier bit. With command moved to
// bit 5, a state with Mod4 set yields no flag at all. The dereferences rely on key_a always
// translating.
TEST(EventTranslation, ModifierMasksFollowTheDisplay) {
    ModifierMasks masks;
    masks.command = 1 << 5;  // Super on Mod3 instead of Mod4
    EventTranslator translator({.masks = masks});
    EXPECT_EQ(translator.translate(raw(kp, key_a, 0, 0, 1 << 5))->flags, flags::command);
    EXPECT_EQ(translator.translate(raw(kp, key_a, 0, 0, x_state::mod4))->flags, 0u);
}

// The 32 bytes start as 0xEE so that any byte the parser reads beyond the listed offsets is
// visibly nonzero. Type and detail sit at 0 and 1, time at 4, x and y at 20 and 22, and state at
// 28, all in host order.
std::vector<std::uint8_t> wire_event(std::uint8_t type, std::uint8_t detail, std::uint32_t time,
                                     std::int16_t x, std::int16_t y, std::uint16_t state) {
    std::vector<std::uint8_t> bytes(32, 0xEE);
    bytes[0] = type;
    bytes[1] = detail;
    std::memcpy(&bytes[4], &time, 4);
    std::memcpy(&bytes[20], &x, 2);
    std::memcpy(&bytes[22], &y, 2);
    std::memcpy(&bytes[28], &state, 2);
    return bytes;
}

TEST(EventTranslation, ParsesWireEvents) {
    EXPECT_EQ(parse_device_event(wire_event(kp, 38, 77, -3, 1023, 0x41)), raw(kp, 38, -3, 1023, 0x41, 77));
    // The high bit of the code marks an event sent by a client. For device events it is stripped,
    // so this parses as a plain motion event.
    EXPECT_EQ(parse_device_event(wire_event(mn | 0x80, 0, 5, 6, 7, 0)), raw(mn, 0, 6, 7, 0, 5));
    EXPECT_EQ(parse_device_event(wire_event(12, 0, 5, 6, 7, 0)), std::nullopt);  // an Expose event
    auto short_data = wire_event(kp, 38, 1, 2, 3, 4);
    short_data.resize(31);
    // One byte short of a full event is rejected rather than read past.
    EXPECT_EQ(parse_device_event(short_data), std::nullopt);
}

// Major and minor opcodes sit at bytes 0 and 1, event type and detail at 4 and 5, and x and y at
// 24 and 26. The remaining bytes stay zero.
std::vector<std::uint8_t> wire_fake_input(std::uint8_t major, std::uint8_t minor, std::uint8_t type,
                                          std::uint8_t detail, std::int16_t x, std::int16_t y) {
    std::vector<std::uint8_t> bytes(36, 0);
    bytes[0] = major;
    bytes[1] = minor;
    bytes[4] = type;
    bytes[5] = detail;
    std::memcpy(&bytes[24], &x, 2);
    std::memcpy(&bytes[26], &y, 2);
    return bytes;
}

// A request is accepted only when its major opcode equals the one passed in and its minor opcode
// is 2. A mismatch in either gives nothing.
TEST(EventTranslation, ParsesFakeInputRequests) {
    EXPECT_EQ(parse_fake_input_request(wire_fake_input(132, 2, mn, 0, 300, 400), 132),
              (RawFakeInput{mn, 0, 300, 400}));
    EXPECT_EQ(parse_fake_input_request(wire_fake_input(131, 2, mn, 0, 300, 400), 132), std::nullopt);
    EXPECT_EQ(parse_fake_input_request(wire_fake_input(132, 1, mn, 0, 300, 400), 132), std::nullopt);
}

// The filter claims nothing before a request is noted, and each noted request accounts for at most
// one event. Motion matches only at the same point. Buttons and keys match on type and detail
// wherever the event lands.
TEST(OwnInput, OnlyTheEventRightAfterTheRequestIsOwn) {
    struct Case {
        const char* name;
        RawFakeInput request;
        RawDeviceEvent next;
        bool own;
    };
    const Case cases[] = {
        {"move to the same point", {mn, 0, 10, 20}, raw(mn, 0, 10, 20), true},
        {"move that produced no event", {mn, 0, 10, 20}, raw(mn, 0, 11, 20), false},
        {"button", {bp, 1, 0, 0}, raw(bp, 1, 10, 20), true},
        {"other button", {bp, 1, 0, 0}, raw(bp, 3, 10, 20), false},
        {"key", {kr, key_a, 0, 0}, raw(kr, key_a, 1, 2), true},
        {"other kind", {kp, key_a, 0, 0}, raw(bp, key_a, 1, 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnInputFilter filter;
        EXPECT_FALSE(filter.is_own(c.next));
        filter.note_fake_input(c.request);
        EXPECT_EQ(filter.is_own(c.next), c.own);
        EXPECT_FALSE(filter.is_own(c.next)) << "a request accounts for one event only";
    }
}

// Structure reports about the root's children, as the server sends them beside the device events.
namespace structure {
constexpr std::uint32_t root = 0x100;
constexpr std::uint32_t main_window = 0x201;
constexpr std::uint32_t dialog = 0x301;
}  // namespace structure

// The bytes as the server sends them: a code, then the members at their protocol offsets, in this host's
// byte order.
template <class T>
void put(std::array<std::uint8_t, 32>& bytes, std::size_t offset, T value) {
    // The value is copied in host byte order, which is the order the parser reads.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// ConfigureNotify members sit at these offsets: 4 parent, 8 window, 12 above, 16 x, 18 y, 20
// width, 22 height, 24 border width and 26 override-redirect. x is negative here to check that it
// is read as signed.
TEST(StructureReports, AreReadFromTheirBytes) {
    using namespace structure;
    using Kind = StructureReport::Kind;
    std::array<std::uint8_t, 32> configure{};
    configure[0] = 22;  // ConfigureNotify
    put<std::uint32_t>(configure, 4, root);
    put<std::uint32_t>(configure, 8, dialog);
    put<std::uint32_t>(configure, 12, main_window);
    put<std::int16_t>(configure, 16, -5);
    put<std::int16_t>(configure, 18, 7);
    put<std::uint16_t>(configure, 20, 200);
    put<std::uint16_t>(configure, 22, 100);
    put<std::uint16_t>(configure, 24, 1);
    configure[26] = 1;
    StructureReport expected;
    expected.kind = Kind::Configured;
    expected.parent = root;
    expected.window = dialog;
    expected.above = main_window;
    expected.x = -5;
    expected.y = 7;
    expected.width = 200;
    expected.height = 100;
    expected.border_width = 1;
    expected.override_redirect = true;
    EXPECT_EQ(parse_structure_report(configure), expected);

    std::array<std::uint8_t, 32> map{};
    map[0] = 19;  // MapNotify
    put<std::uint32_t>(map, 4, root);
    put<std::uint32_t>(map, 8, dialog);
    const auto mapped = parse_structure_report(map);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->kind, Kind::Mapped);
    EXPECT_EQ(mapped->window, dialog);

    // Sent by a client, as a window manager tells its client where the frame went: no change of the server.
    std::array<std::uint8_t, 32> sent = configure;
    // Unlike device events, whose sent bit is stripped, a structure report with the sent bit set
    // is refused outright.
    sent[0] |= 0x80;
    EXPECT_FALSE(parse_structure_report(sent));
    // A device event is no structure report.
    std::array<std::uint8_t, 32> press{};
    // Code 4 is ButtonPress in the X protocol. Only structure codes yield a report.
    press[0] = 4;
    EXPECT_FALSE(parse_structure_report(press));
}

}  // namespace
}  // namespace pelliquart::platform::x11
