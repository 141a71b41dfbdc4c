// Translation of the X server's raw input data (as the RECORD extension hands it over) into captured events
// in macOS form, the reports about windows that come in the same stream, and recognition of this process's
// own synthesised input. Pure functions of the bytes and of
// the translator's own state: no X connection is needed, so tests can feed scripted events.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/input_event.h"

namespace pelliquart::platform::x11 {

// Core protocol event codes of the device events.
namespace x_event {
inline constexpr std::uint8_t key_press = 2;
inline constexpr std::uint8_t key_release = 3;
inline constexpr std::uint8_t button_press = 4;
inline constexpr std::uint8_t button_release = 5;
inline constexpr std::uint8_t motion_notify = 6;
}  // namespace x_event

// Core protocol key and button state masks.
namespace x_state {
inline constexpr std::uint16_t shift = 1 << 0;
inline constexpr std::uint16_t lock = 1 << 1;
inline constexpr std::uint16_t control = 1 << 2;
inline constexpr std::uint16_t mod1 = 1 << 3;
inline constexpr std::uint16_t mod4 = 1 << 6;
inline constexpr std::uint16_t button1 = 1 << 8;
inline constexpr std::uint16_t button2 = 1 << 9;
inline constexpr std::uint16_t button3 = 1 << 10;
}  // namespace x_state

// A key, button or motion device event. `state` is the key and button state just before the event.
struct RawDeviceEvent {
    std::uint8_t type = 0;
    std::uint8_t detail = 0;  // key code or button number
    std::uint32_t time_ms = 0;
    std::int16_t root_x = 0;
    std::int16_t root_y = 0;
    std::uint16_t state = 0;
    friend bool operator==(const RawDeviceEvent&, const RawDeviceEvent&) = default;
};

// The pixel column (or row) on a screen `extent` pixels wide (or high) for a coordinate in macOS form: the
// coordinate is clamped to the screen while it is still a double and only then rounded, so that a huge or
// infinite value lands on the far edge instead of wrapping; NaN counts as 0.
int screen_pixel(double coordinate, int extent);

// Reads a 32-byte core event in this host's byte order; nothing for other event codes or short data.
std::optional<RawDeviceEvent> parse_device_event(std::span<const std::uint8_t> bytes);

// A structure report about a child of the root, as the server sends it to a client that watches the root's
// substructure: what the report changes of which window.
struct StructureReport {
    enum class Kind { Created, Destroyed, Unmapped, Mapped, Reparented, Configured, Moved, Circulated };
    Kind kind = Kind::Mapped;
    std::uint32_t parent = 0;  // the window the report is about the children of: the root, for ours
    std::uint32_t window = 0;
    std::int16_t x = 0;  // created, reparented, configured, moved: the outer corner in the parent
    std::int16_t y = 0;
    std::uint16_t width = 0;  // created, configured: the size inside the border
    std::uint16_t height = 0;
    std::uint16_t border_width = 0;
    bool override_redirect = false;  // created, mapped, reparented, configured
    std::uint32_t above = 0;         // configured: the sibling it lies just above, 0 for the bottom
    bool on_top = false;             // circulated: placed on top rather than at the bottom
    std::uint32_t new_parent = 0;    // reparented
    friend bool operator==(const StructureReport&, const StructureReport&) = default;
};

// Reads a 32-byte core structure report (CreateNotify to CirculateNotify, requests left out) in this host's
// byte order; nothing for other codes or short data.
std::optional<StructureReport> parse_structure_report(std::span<const std::uint8_t> bytes);

// The input that one fake-input request of the XTEST extension asks for.
struct RawFakeInput {
    std::uint8_t type = 0;
    std::uint8_t detail = 0;
    std::int16_t root_x = 0;
    std::int16_t root_y = 0;
    friend bool operator==(const RawFakeInput&, const RawFakeInput&) = default;
};

// Reads a recorded XTEST fake-input request (minor opcode 2) whose major opcode is `xtest_major`.
std::optional<RawFakeInput> parse_fake_input_request(std::span<const std::uint8_t> bytes,
                                                     std::uint8_t xtest_major);

// Which core state bits the display gives each macOS modifier (the usual evdev keymap by default).
struct ModifierMasks {
    std::uint16_t command = x_state::mod4;
    std::uint16_t alternate = x_state::mod1;
    std::uint16_t control = x_state::control;
    std::uint16_t shift = x_state::shift;
};

struct TranslationSettings {
    // 400 ms and 5 pixels: the double-click time and distance that GTK desktops use by default.
    std::uint32_t double_click_ms = 400;
    int double_click_distance = 5;
    ModifierMasks masks;
};

std::uint64_t mac_flags_from_x_state(std::uint16_t state, const ModifierMasks& masks);

// Turns the device events of one display, in the order the server reports them, into captured events. It
// keeps the state that single events lack: the modifier keys held, and the last click for counting multiple
// clicks.
class EventTranslator {
  public:
    explicit EventTranslator(TranslationSettings settings = {});

    // Nothing for events without a macOS counterpart (keys off the table, releases of scroll buttons, motion
    // while only a middle or further button is held).
    std::optional<CapturedEvent> translate(const RawDeviceEvent& event);

  private:
    std::optional<CapturedEvent> translate_key(const RawDeviceEvent& event);
    std::optional<CapturedEvent> translate_button(const RawDeviceEvent& event);
    std::optional<CapturedEvent> translate_motion(const RawDeviceEvent& event);

    TranslationSettings settings_;
    std::uint64_t held_modifier_keys_ = 0;  // bit n set: macOS key code 0x36 + n is down
    std::optional<std::uint8_t> last_press_button_;
    std::uint32_t last_press_time_ms_ = 0;
    std::int16_t last_press_x_ = 0;
    std::int16_t last_press_y_ = 0;
    std::int64_t click_state_ = 0;
};

// Drops the device events that this process's own fake-input requests produce. The server generates a fake
// input's event while it handles the request, so that event is the very next device event in the recorded
// stream; whatever comes next and does not match (a move to where the pointer already was makes none) is real
// input.
class OwnInputFilter {
  public:
    void note_fake_input(const RawFakeInput& request) { pending_ = request; }
    // True when `event` is the one that the last noted request produced.
    bool is_own(const RawDeviceEvent& event);

  private:
    std::optional<RawFakeInput> pending_;
};

}  // namespace pelliquart::platform::x11
