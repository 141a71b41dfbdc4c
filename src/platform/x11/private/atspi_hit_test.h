// The element under a point: the application's window that the X window on top there shows, and the descent
// from it to the element, with what the last description passed asked again ahead of it. Reads the bus and
// the window stack only; never changes what either shows.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/input_event.h"
#include "platform/x11/private/atspi_bus.h"
#include "platform/x11/private/atspi_readings.h"
#include "platform/x11/private/window_stack.h"

namespace pelliquart::platform::x11::atspi {

// How deep a walk through an application's elements goes, down to a point or up to its window, before it
// settles for what it has.
inline constexpr int max_descent = 64;

// How the elements of one window give their positions: on the screen, or relative to the window (GTK 4
// answers so whatever is asked), in which case `origin` is where the window's (0, 0) lies on the screen.
struct Placement {
    std::uint32_t coordinates = screen_coordinates;  // the coordinates to ask in
    Point origin;

    bool operator==(const Placement&) const = default;
    Point within(Point screen) const { return {screen.x - origin.x, screen.y - origin.y}; }
    Rect on_screen(const Extents& extents) const {
        return {extents.x + origin.x, extents.y + origin.y, double(extents.width), double(extents.height)};
    }
};

// The placement of an application's window that shows on the screen as `client`: a toolkit that answers
// positions relative to its window gives the same extents whichever coordinates are asked. Its window is
// drawn inside `client` past the invisible border, which is the same on each side where the window does
// not announce it.
std::optional<Placement> placement_in(const ClientWindow& client, const Extents& on_screen,
                                      const Extents& in_window);

// GTK 4, whose elements answer positions relative to their window, marks only its windows showing: in a
// showing window, its visible elements are what shows.
inline bool shows_without_showing_state(const Placement& placement) {
    return placement.coordinates == window_coordinates;
}

// An element of a descent that did not answer the hit test, and what its children's extents were asked of:
// its children, the notebook pages among them and what those pages held.
struct Fanned {
    ObjectRef object;
    std::vector<ObjectRef> children;
    std::vector<ObjectRef> pages;
    std::vector<ObjectRef> held;
};

// Where the last description went: the application and its windows as listed, the window it lay in and how
// its elements gave their positions, and the elements its descent passed, the window first. Clicks land
// again and again in one window, on or beside the same controls: what the next description would ask of
// these, one level after another, is asked of them all at once, and each answer counts only where the
// lookup reaches the element it was asked of.
struct Trail {
    ObjectRef app;
    std::vector<ObjectRef> windows;
    Placement placement;
    std::vector<ObjectRef> path;
    std::vector<Fanned> fanned;
};

// Finds the element under a point, from any thread; keeps the trail of the last description for the next.
class HitTest {
  public:
    explicit HitTest(WindowStack& stack) : stack_(stack) {}
    HitTest(const HitTest&) = delete;
    HitTest& operator=(const HitTest&) = delete;

    // The element under the point. With `readings`, each element passed on the way down is read too, and the
    // lookup ends at the first call left unanswered: a description is then asked again later, and every
    // further round would wait for the same busy application.
    std::optional<ObjectRef> locate(Point point, Readings* readings);

  private:
    // The last trail, where it went in one of `apps`.
    std::optional<Trail> trail_in(const std::vector<ObjectRef>& apps);
    // The last trail's path from `from` down; empty where it did not pass `from`.
    std::vector<ObjectRef> trail_path_from(const ObjectRef& from);

    WindowStack& stack_;
    std::mutex trail_mutex_;
    std::optional<Trail> trail_;  // where the last description went
};

}  // namespace pelliquart::platform::x11::atspi
