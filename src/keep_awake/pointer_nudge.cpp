/*
 * Makes one keep-awake pointer movement and computes where it lands. nudge_pointer reads the
 * pointer location and the main display bounds. It draws an angle and a distance from the random
 * source, and nudge_target turns them into a point kept on the display. The pointer is moved
 * there, the thread blocks for a short random pause on the clock, and then the pointer is moved
 * back to where it started. Every step that fails is answered with an error text.
 */
#include "keep_awake/pointer_nudge.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pelliquart::keep_awake {
namespace {

constexpr double full_turn = 6.283185307179586;
// 30 ms and up to 49 ms more: long enough for the system to see the pointer move, short enough to go unseen.
constexpr int pause_base_ms = 30;
// below(50) draws 0 to 49, so the pause is 30 to 79 ms.
constexpr std::uint32_t pause_spread_ms = 50;

// Holds a coordinate to [0, extent - 1], the last whole point inside. For example, a width of 1920
// keeps x within 0 to 1919. The max keeps the upper end at 0 or more for an extent under 1,
// because std::clamp needs its low bound not above its high one.
double held_inside(double value, double extent) {
    return std::clamp(value, 0.0, std::max(0.0, extent - 1));
}

}  // namespace

platform::Point nudge_target(platform::Point origin, platform::Rect main_display, double angle,
                             double distance) {
    // For example, angle 0 and distance 3.6 give dx = 4 and dy = 0.
    const double dx = std::round(std::cos(angle) * distance);
    const double dy = std::round(std::sin(angle) * distance);
    return {held_inside(origin.x + dx, main_display.width), held_inside(origin.y + dy, main_display.height)};
}

std::expected<void, std::string> nudge_pointer(platform::Platform& platform, platform::Clock& clock,
                                               RandomSource& random, double distance_bound) {
    auto source = platform.create_event_source();
    if (!source) return std::unexpected(std::string("Failed to create event source"));
    auto origin = (*source)->pointer_location();
    if (!origin) return std::unexpected(std::string("Failed to create event for position"));
    auto bounds = platform.main_display_bounds();
    if (!bounds) return std::unexpected("Failed to read the main display bounds: " + bounds.error());

    const double angle = random.unit() * full_turn;
    // unit() is in [0, 1), so the distance is in [1, distance_bound). With a bound of 5 and a draw
    // of 0.5, the distance is 3.
    const double distance = 1 + (distance_bound - 1) * random.unit();
    const auto target = nudge_target(*origin, *bounds, angle, distance);

    if (!(*source)->post_mouse(platform::EventType::MouseMoved, target, 0)) {
        return std::unexpected(std::string("Failed to create mouse move event"));
    }
    const auto pause = std::chrono::milliseconds(pause_base_ms + random.below(pause_spread_ms));
    clock.sleep_for(pause);
    // The return goes to the location read at the start, not to a clamped point.
    if (!(*source)->post_mouse(platform::EventType::MouseMoved, *origin, 0)) {
        return std::unexpected(std::string("Failed to create mouse return event"));
    }
    return {};
}

}  // namespace pelliquart::keep_awake
