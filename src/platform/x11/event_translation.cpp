// X device events to macOS-form captured events; see event_translation.h.
#include "platform/x11/event_translation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/x11/key_codes.h"

namespace pelliquart::platform::x11 {
namespace {

template <typename T>
T read_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

constexpr std::size_t core_event_size = 32;
constexpr std::size_t fake_input_request_size = 36;
constexpr std::uint8_t fake_input_minor = 2;
constexpr std::uint8_t synthetic_bit = 0x80;

// Core protocol codes of the structure reports.
constexpr std::uint8_t create_notify = 16;
constexpr std::uint8_t destroy_notify = 17;
constexpr std::uint8_t unmap_notify = 18;
constexpr std::uint8_t map_notify = 19;
constexpr std::uint8_t reparent_notify = 21;
constexpr std::uint8_t configure_notify = 22;
constexpr std::uint8_t gravity_notify = 24;
constexpr std::uint8_t circulate_notify = 26;

constexpr std::uint16_t first_modifier_key = 0x36;

bool is_scroll_button(std::uint8_t button) {
    return button >= 4 && button <= 7;
}

// X buttons 1, 3, 2 are left, right, centre; 8 and up (back, forward, ...) follow as macOS buttons 3 and up.
std::uint32_t mac_button_from_x(std::uint8_t button) {
    switch (button) {
        case 1:
            return 0;
        case 3:
            return 1;
        case 2:
            return 2;
        default:
            return button >= 8 ? static_cast<std::uint32_t>(button - 5) : button;
    }
}

Point location_of(const RawDeviceEvent& event) {
    return {double(event.root_x), double(event.root_y)};
}

}  // namespace

int screen_pixel(double coordinate, int extent) {
    if (std::isnan(coordinate)) coordinate = 0;
    const double last = std::max(extent - 1, 0);
    return static_cast<int>(std::lround(std::clamp(coordinate, 0.0, last)));
}

std::optional<RawDeviceEvent> parse_device_event(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < core_event_size) return std::nullopt;
    RawDeviceEvent event;
    event.type = bytes[0] & ~synthetic_bit;
    if (event.type < x_event::key_press || event.type > x_event::motion_notify) return std::nullopt;
    event.detail = bytes[1];
    event.time_ms = read_at<std::uint32_t>(bytes, 4);
    event.root_x = read_at<std::int16_t>(bytes, 20);
    event.root_y = read_at<std::int16_t>(bytes, 22);
    event.state = read_at<std::uint16_t>(bytes, 28);
    return event;
}

std::optional<StructureReport> parse_structure_report(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < core_event_size) return std::nullopt;
    // A report a client sent (a window manager's word to its client about a frame) changes nothing.
    if (bytes[0] & synthetic_bit) return std::nullopt;
    StructureReport report;
    report.parent = read_at<std::uint32_t>(bytes, 4);
    report.window = read_at<std::uint32_t>(bytes, 8);
    using Kind = StructureReport::Kind;
    switch (bytes[0]) {
        case create_notify:
            report.kind = Kind::Created;
            report.x = read_at<std::int16_t>(bytes, 12);
            report.y = read_at<std::int16_t>(bytes, 14);
            report.width = read_at<std::uint16_t>(bytes, 16);
            report.height = read_at<std::uint16_t>(bytes, 18);
            report.border_width = read_at<std::uint16_t>(bytes, 20);
            report.override_redirect = bytes[22] != 0;
            return report;
        case destroy_notify:
            report.kind = Kind::Destroyed;
            return report;
        case unmap_notify:
            report.kind = Kind::Unmapped;
            return report;
        case map_notify:
            report.kind = Kind::Mapped;
            report.override_redirect = bytes[12] != 0;
            return report;
        case reparent_notify:
            report.kind = Kind::Reparented;
            report.new_parent = read_at<std::uint32_t>(bytes, 12);
            report.x = read_at<std::int16_t>(bytes, 16);
            report.y = read_at<std::int16_t>(bytes, 18);
            report.override_redirect = bytes[20] != 0;
            return report;
        case configure_notify:
            report.kind = Kind::Configured;
            report.above = read_at<std::uint32_t>(bytes, 12);
            report.x = read_at<std::int16_t>(bytes, 16);
            report.y = read_at<std::int16_t>(bytes, 18);
            report.width = read_at<std::uint16_t>(bytes, 20);
            report.height = read_at<std::uint16_t>(bytes, 22);
            report.border_width = read_at<std::uint16_t>(bytes, 24);
            report.override_redirect = bytes[26] != 0;
            return report;
        case gravity_notify:
            report.kind = Kind::Moved;
            report.x = read_at<std::int16_t>(bytes, 12);
            report.y = read_at<std::int16_t>(bytes, 14);
            return report;
        case circulate_notify:
            report.kind = Kind::Circulated;
            report.on_top = bytes[16] == 0;  // PlaceOnTop
            return report;
        default:
            return std::nullopt;
    }
}

std::optional<RawFakeInput> parse_fake_input_request(std::span<const std::uint8_t> bytes,
                                                     std::uint8_t xtest_major) {
    if (bytes.size() < fake_input_request_size) return std::nullopt;
    if (bytes[0] != xtest_major || bytes[1] != fake_input_minor) return std::nullopt;
    RawFakeInput request;
    request.type = bytes[4];
    request.detail = bytes[5];
    request.root_x = read_at<std::int16_t>(bytes, 24);
    request.root_y = read_at<std::int16_t>(bytes, 26);
    return request;
}

std::uint64_t mac_flags_from_x_state(std::uint16_t state, const ModifierMasks& masks) {
    std::uint64_t result = 0;
    if (state & masks.command) result |= flags::command;
    if (state & masks.alternate) result |= flags::alternate;
    if (state & masks.control) result |= flags::control;
    if (state & masks.shift) result |= flags::shift;
    return result;
}

EventTranslator::EventTranslator(TranslationSettings settings) : settings_(settings) {}

std::optional<CapturedEvent> EventTranslator::translate(const RawDeviceEvent& event) {
    switch (event.type) {
        case x_event::key_press:
        case x_event::key_release:
            return translate_key(event);
        case x_event::button_press:
        case x_event::button_release:
            return translate_button(event);
        case x_event::motion_notify:
            return translate_motion(event);
        default:
            return std::nullopt;
    }
}

std::optional<CapturedEvent> EventTranslator::translate_key(const RawDeviceEvent& event) {
    const auto key_code = mac_key_code_from_x(event.detail);
    if (!key_code) return std::nullopt;
    const bool press = event.type == x_event::key_press;
    CapturedEvent captured;
    captured.location = location_of(event);
    captured.key_code = *key_code;
    captured.flags = mac_flags_from_x_state(event.state, settings_.masks);
    if (!is_mac_modifier_key(*key_code)) {
        captured.type = press ? EventType::KeyDown : EventType::KeyUp;
        return captured;
    }

    // The core state is the one before the change; the flags reported are the ones after it. A released
    // modifier stays in the flags while its twin on the other side is still held.
    captured.type = EventType::FlagsChanged;
    const std::uint64_t key_bit = std::uint64_t{1} << (*key_code - first_modifier_key);
    const std::uint64_t flag = mac_modifier_flag(*key_code);
    if (press) {
        held_modifier_keys_ |= key_bit;
        captured.flags |= flag;
        return captured;
    }
    held_modifier_keys_ &= ~key_bit;
    captured.flags &= ~flag;
    for (std::uint16_t other = first_modifier_key; other <= 0x3F; ++other) {
        const bool held = held_modifier_keys_ & (std::uint64_t{1} << (other - first_modifier_key));
        if (held && mac_modifier_flag(other) == flag) captured.flags |= flag;
    }
    return captured;
}

std::optional<CapturedEvent> EventTranslator::translate_button(const RawDeviceEvent& event) {
    const bool press = event.type == x_event::button_press;
    CapturedEvent captured;
    captured.location = location_of(event);
    captured.flags = mac_flags_from_x_state(event.state, settings_.masks);

    if (is_scroll_button(event.detail)) {
        if (!press) return std::nullopt;
        captured.type = EventType::ScrollWheel;
        // Buttons 4 and 5 turn the wheel up and down, 6 and 7 tilt it left and right; a step down or to the
        // right is stored positive, the sign the step texts and the replay read.
        if (event.detail == 4) captured.scroll_dy = -1;
        if (event.detail == 5) captured.scroll_dy = 1;
        if (event.detail == 6) captured.scroll_dx = -1;
        if (event.detail == 7) captured.scroll_dx = 1;
        return captured;
    }

    captured.button = mac_button_from_x(event.detail);
    if (event.detail == 1)
        captured.type = press ? EventType::LeftMouseDown : EventType::LeftMouseUp;
    else if (event.detail == 3)
        captured.type = press ? EventType::RightMouseDown : EventType::RightMouseUp;
    else
        captured.type = press ? EventType::OtherMouseDown : EventType::OtherMouseUp;

    if (press) {
        // Unsigned subtraction keeps the gap right across the wrap of the server's 32-bit millisecond clock.
        const std::uint32_t gap = event.time_ms - last_press_time_ms_;
        const bool near = std::abs(event.root_x - last_press_x_) <= settings_.double_click_distance &&
                          std::abs(event.root_y - last_press_y_) <= settings_.double_click_distance;
        const bool repeat = last_press_button_ == event.detail && gap <= settings_.double_click_ms && near;
        click_state_ = repeat ? click_state_ + 1 : 1;
        last_press_button_ = event.detail;
        last_press_time_ms_ = event.time_ms;
        last_press_x_ = event.root_x;
        last_press_y_ = event.root_y;
    }
    captured.click_state = last_press_button_ == event.detail ? click_state_ : 1;
    return captured;
}

std::optional<CapturedEvent> EventTranslator::translate_motion(const RawDeviceEvent& event) {
    CapturedEvent captured;
    captured.location = location_of(event);
    captured.flags = mac_flags_from_x_state(event.state, settings_.masks);
    if (event.state & x_state::button1)
        captured.type = EventType::LeftMouseDragged;
    else if (event.state & x_state::button3)
        captured.type = EventType::RightMouseDragged;
    else if (event.state & x_state::button2)
        return std::nullopt;
    else
        captured.type = EventType::MouseMoved;
    return captured;
}

bool OwnInputFilter::is_own(const RawDeviceEvent& event) {
    if (!pending_) return false;
    const RawFakeInput request = *pending_;
    pending_.reset();
    if (request.type != event.type) return false;
    if (event.type == x_event::motion_notify)
        return request.root_x == event.root_x && request.root_y == event.root_y;
    return request.detail == event.detail;
}

}  // namespace pelliquart::platform::x11
