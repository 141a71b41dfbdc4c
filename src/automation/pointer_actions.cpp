/*
 * Moves the pointer or clicks once with the left button from outside any playback. Each call first
 * requires accessibility trust, then opens a fresh event source through open_source, then posts
 * its events on it. Platform errors are logged and the caller gets a fixed message.
 */
#include "automation/pointer_actions.h"

#include <fmt/format.h>

#include "automation/playback.h"
#include "log/log.h"

namespace pelliquart::automation {
namespace {

// The platform's reason goes only to the log, and callers see one fixed message.
std::expected<std::unique_ptr<platform::EventSource>, std::string> open_source(Manager& manager) {
    auto source = manager.platform().create_event_source();
    if (source) return source;
    logging::warn(native_target, "Event source not created: {}", source.error());
    return std::unexpected(std::string("Unable to create CGEventSource"));
}

}  // namespace

std::expected<AutomationResult, std::string> move_mouse(Manager& manager, double x, double y) {
    if (auto trusted = manager.require_accessibility_trust(); !trusted)
        return std::unexpected(trusted.error());
    auto source = open_source(manager);
    if (!source) return std::unexpected(source.error());
    auto posted = (*source)->post_mouse(platform::EventType::MouseMoved, {x, y},
                                        static_cast<std::uint32_t>(platform::MouseButton::Left));
    if (!posted) {
        logging::warn(native_target, "Pointer move not posted: {}", posted.error());
        return std::unexpected(std::string("Unable to create mouse event"));
    }
    // Coordinates are rounded to whole points for the message: (12.6, 3.2) reads "(13, 3)".
    return automation_result_success(fmt::format("Mouse moved to ({:.0f}, {:.0f})", x, y));
}

std::expected<AutomationResult, std::string> left_click(Manager& manager, std::optional<double> x,
                                                        std::optional<double> y) {
    if (auto trusted = manager.require_accessibility_trust(); !trusted)
        return std::unexpected(trusted.error());
    auto source = open_source(manager);
    if (!source) return std::unexpected(source.error());
    // A placeholder only, since any absent coordinate swaps both for the pointer's location. With
    // x given and y absent, the given x is dropped too.
    platform::Point point{x.value_or(0.0), y.value_or(0.0)};
    if (!x || !y) {
        auto location = (*source)->pointer_location();
        if (!location) {
            logging::warn(native_target, "Pointer location not read: {}", location.error());
            return std::unexpected(std::string("Unable to create helper event for position"));
        }
        point = *location;
    }
    // False picks the left button.
    post_mouse_click(**source, false, point);
    return automation_result_success(fmt::format("Left click at ({:.0f}, {:.0f})", point.x, point.y));
}

}  // namespace pelliquart::automation
