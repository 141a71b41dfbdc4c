#include "automation/replay_gate.h"

#include "automation/playback.h"
#include "automation/smart_actions.h"
#include "log/log.h"
#include "platform/clock.h"

namespace pelliquart::automation {
namespace {

using namespace std::chrono_literals;

// Between the clicks of a multiple click.
constexpr platform::Clock::Duration click_spacing = 50ms;

platform::EventType button_type(platform::MouseButton button, bool down) {
    using platform::EventType;
    switch (button) {
        case platform::MouseButton::Right:
            return down ? EventType::RightMouseDown : EventType::RightMouseUp;
        case platform::MouseButton::Left:
            return down ? EventType::LeftMouseDown : EventType::LeftMouseUp;
        case platform::MouseButton::Center:
            break;
    }
    return down ? EventType::OtherMouseDown : EventType::OtherMouseUp;
}

platform::EventType dragged_type(platform::MouseButton button) {
    switch (button) {
        case platform::MouseButton::Right:
            return platform::EventType::RightMouseDragged;
        case platform::MouseButton::Left:
            return platform::EventType::LeftMouseDragged;
        case platform::MouseButton::Center:
            break;
    }
    return platform::EventType::OtherMouseDragged;
}

// A place without a window is posted wherever it is: the click carries none (a macro recorded before windows
// were kept), so there is nothing to hold it to.
std::optional<platform::InputTarget> target_of(const ClickPlace& place) {
    if (!place.window || place.window->id == 0) return std::nullopt;
    platform::InputTarget target{place.window->id, std::nullopt};
    if (place.into_popup) target.popup_pid = place.window->pid;
    return target;
}

std::optional<platform::InputTarget> target_of(const std::optional<platform::ScreenWindow>& window) {
    if (!window || window->id == 0) return std::nullopt;
    return platform::InputTarget{window->id, std::nullopt};
}

}  // namespace

ReplayGate::ReplayGate(platform::EventSource& source, WindowNaming naming)
    : source_(source), naming_(std::move(naming)) {}

ReplayGate::~ReplayGate() {
    if (!held_) return;
    auto where = source_.pointer_location();
    release_drag(where ? *where : platform::Point{});
}

std::optional<std::string> ReplayGate::name_of(std::uint64_t window, platform::Point point) const {
    if (!naming_) return std::nullopt;
    return naming_(window, point);
}

std::expected<std::optional<std::string>, std::string> ReplayGate::click(
    const ClickPlace& place, bool right, std::uint32_t clicks, const std::optional<std::string>& subject,
    PlaybackControl& control) {
    const auto button = right ? platform::MouseButton::Right : platform::MouseButton::Left;
    const auto target = target_of(place);
    for (std::uint32_t click = 0; click < clicks; ++click) {
        if (click > 0) {
            control.clock().sleep_for(click_spacing);
            if (auto cancel = control.check_cancel(); !cancel) return std::unexpected(cancel.error());
        }
        const auto code = static_cast<std::uint32_t>(button);
        if (!target) {
            for (const bool down : {true, false}) {
                if (auto posted = source_.post_mouse(button_type(button, down), place.point, code); !posted)
                    logging::debug(native_target, "Mouse button not posted: {}", posted.error());
            }
            continue;
        }
        auto pressed = source_.post_button_into(button_type(button, true), place.point, code, *target);
        if (!pressed) {
            logging::debug(native_target, "Mouse button not posted: {}", pressed.error());
            continue;
        }
        if (!pressed->posted) {
            logging::warn(native_target, "Press at ({}, {}) not posted: another window took the place",
                          place.point.x, place.point.y);
            if (pressed->on_frame) return pressed_on_frame_reason(subject);
            const auto took = name_of(pressed->taken_by, place.point);
            return covered_at_press_reason(subject, took, false);
        }
        if (!pressed->reached) {
            // Sent, and taken by a window that came over the place before the press went on (held back by the
            // window manager): its release follows it there, so that no button stays held.
            logging::warn(native_target, "Press at ({}, {}) went into another window", place.point.x,
                          place.point.y);
            if (auto released = source_.post_mouse(button_type(button, false), place.point, code); !released)
                logging::debug(native_target, "Mouse button not posted: {}", released.error());
            return covered_at_press_reason(subject, name_of(pressed->taken_by, place.point), false);
        }
        auto released = source_.post_button_into(button_type(button, false), place.point, code, *target);
        if (!released) {
            logging::debug(native_target, "Mouse button not posted: {}", released.error());
            continue;
        }
        if (!released->reached) {
            logging::warn(native_target, "Release at ({}, {}) went into another window", place.point.x,
                          place.point.y);
            return released_elsewhere_reason(subject, name_of(released->taken_by, place.point));
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReplayGate::press_drag(const ClickPlace& place, platform::MouseButton button,
                                                  const std::optional<std::string>& subject) {
    const auto code = static_cast<std::uint32_t>(button);
    // Held from the press on, also when the press itself could not be posted: a release is harmless, a
    // button left down is not.
    if (const auto target = target_of(place)) {
        auto pressed = source_.post_button_into(button_type(button, true), place.point, code, *target);
        if (pressed && !pressed->posted) {
            if (pressed->on_frame) return pressed_on_frame_reason(subject);
            return covered_at_press_reason(subject, name_of(pressed->taken_by, place.point), false);
        }
        if (pressed && !pressed->reached) {
            // Taken by a window that came over the place before the press went on: let go there at once, and
            // send nothing of the path.
            if (auto released = source_.post_mouse(button_type(button, false), place.point, code); !released)
                logging::debug(native_target, "Drag input not posted: {}", released.error());
            return covered_at_press_reason(subject, name_of(pressed->taken_by, place.point), false);
        }
        if (!pressed) logging::debug(native_target, "Drag input not posted: {}", pressed.error());
    } else if (auto posted = source_.post_mouse(button_type(button, true), place.point, code); !posted) {
        logging::debug(native_target, "Drag input not posted: {}", posted.error());
    }
    held_ = button;
    return std::nullopt;
}

void ReplayGate::drag_to(platform::Point point) {
    if (!held_) return;
    if (auto posted = source_.post_mouse(dragged_type(*held_), point, static_cast<std::uint32_t>(*held_));
        !posted)
        logging::debug(native_target, "Drag input not posted: {}", posted.error());
}

void ReplayGate::release_drag(platform::Point point) {
    if (!held_) return;
    const auto button = *std::exchange(held_, std::nullopt);
    if (auto posted =
            source_.post_mouse(button_type(button, false), point, static_cast<std::uint32_t>(button));
        !posted)
        logging::debug(native_target, "Drag input not posted: {}", posted.error());
}

void ReplayGate::move(platform::Point point) {
    auto posted = source_.post_mouse(platform::EventType::MouseMoved, point,
                                     static_cast<std::uint32_t>(platform::MouseButton::Left));
    if (!posted) logging::debug(native_target, "Pointer move not posted: {}", posted.error());
}

std::expected<void, std::string> ReplayGate::key(std::uint16_t key_code, std::uint64_t mask) {
    if (auto down = source_.post_key(key_code, platform::KeyDirection::Down, mask); !down) {
        logging::debug(native_target, "Key down not posted: {}", down.error());
        return std::unexpected(std::string("Unable to create key down event"));
    }
    if (auto up = source_.post_key(key_code, platform::KeyDirection::Up, mask); !up) {
        logging::debug(native_target, "Key up not posted: {}", up.error());
        return std::unexpected(std::string("Unable to create key up event"));
    }
    return {};
}

std::optional<std::string> ReplayGate::scroll(std::int32_t dy, std::int32_t dx,
                                              const std::optional<platform::ScreenWindow>& window) {
    if (dx == 0 && dy == 0) return std::nullopt;
    const auto target = target_of(window);
    if (!target) {
        if (auto posted = source_.post_scroll(dy, dx); !posted)
            logging::debug(native_target, "Scroll not posted: {}", posted.error());
        return std::nullopt;
    }
    auto posted = source_.post_scroll_into(dy, dx, *target);
    if (!posted) {
        logging::debug(native_target, "Scroll not posted: {}", posted.error());
        return std::nullopt;
    }
    if (posted->posted) return std::nullopt;
    const auto pointer = source_.pointer_location();
    return under_pointer_reason(name_of(posted->taken_by, pointer ? *pointer : platform::Point{}));
}

}  // namespace pelliquart::automation
