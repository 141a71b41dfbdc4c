// The root window's children as the server's own reports of them tell it, taken in the order the server made
// the changes: which are mapped, where they lie and how they are stacked. Fed from the capture's stream, it
// answers which top-level window was at a point at the moment of a device event in that same stream, also
// when the window has gone since. Pure: keeps a list, needs no connection.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/input_event.h"
#include "platform/x11/event_translation.h"

namespace pelliquart::platform::x11 {

class TopLevelOrder {
  public:
    struct Child {
        std::uint32_t window = 0;
        std::int32_t x = 0;  // the outer corner, relative to the root
        std::int32_t y = 0;
        std::int32_t width = 0;  // inside the border
        std::int32_t height = 0;
        std::int32_t border_width = 0;
        bool mapped = false;
        bool popup = false;  // placed past the window manager
        friend bool operator==(const Child&, const Child&) = default;
    };

    explicit TopLevelOrder(std::uint32_t root = 0) : root_(root) {}

    // Starts over from the children as read at once, the bottom one first.
    void reset(std::vector<Child> bottom_first);
    // Takes in one report; reports about other windows' children are left alone. A report that the list
    // already reflects (read just after the stream began) changes nothing.
    void take(const StructureReport& report);
    // The mapped children whose area holds the point, the topmost first.
    std::vector<Child> mapped_at(Point point) const;
    // Every mapped child, the topmost first.
    std::vector<Child> mapped() const;
    bool holds(std::uint32_t window) const;

  private:
    std::vector<Child>::iterator find(std::uint32_t window);

    std::uint32_t root_;
    std::vector<Child> children_;  // the bottom one first, as the server stacks them
};

}  // namespace pelliquart::platform::x11
