/*
 * Keeps the root window's children in a vector ordered bottom to top. reset rebuilds the vector
 * from a fresh read, and take then updates it one structure report at a time. take ignores reports
 * whose parent is not the root, except reparenting, where only the new parent decides whether the
 * window joins or leaves. New windows and windows circulated to the top go to the back. A
 * configured window is reinserted just above the sibling it names. The queries walk the vector in
 * reverse, so answers come topmost first.
 */
#include "platform/x11/top_level_order.h"

#include <algorithm>

namespace pelliquart::platform::x11 {

void TopLevelOrder::reset(std::vector<Child> bottom_first) {
    children_ = std::move(bottom_first);
}

std::vector<TopLevelOrder::Child>::iterator TopLevelOrder::find(std::uint32_t window) {
    return std::find_if(children_.begin(), children_.end(),
                        [&](const Child& child) { return child.window == window; });
}

bool TopLevelOrder::holds(std::uint32_t window) const {
    return std::any_of(children_.begin(), children_.end(),
                       [&](const Child& child) { return child.window == window; });
}

void TopLevelOrder::take(const StructureReport& report) {
    using Kind = StructureReport::Kind;
    // A window leaving the root is reported to the root as its old parent; one arriving, to the root as
    // the new one.
    if (report.kind == Kind::Reparented) {
        // A window reparented anywhere but the root leaves the list. One arriving at the root goes
        // on top, unmapped, sized 1x1 with no border until a configure report gives its area.
        if (report.new_parent != root_) {
            if (const auto known = find(report.window); known != children_.end()) children_.erase(known);
            return;
        }
        // A duplicate arrival leaves the existing entry and its place untouched.
        if (find(report.window) != children_.end()) return;
        children_.push_back({report.window, report.x, report.y, 1, 1, 0, false, report.override_redirect});
        return;
    }
    if (report.parent != root_) return;
    auto known = find(report.window);
    switch (report.kind) {
        case Kind::Created:
            if (known != children_.end()) return;
            // A new window goes on top of its siblings, unmapped.
            children_.push_back({report.window, report.x, report.y, report.width, report.height,
                                 report.border_width, false, report.override_redirect});
            return;
        case Kind::Destroyed:
            if (known != children_.end()) children_.erase(known);
            return;
        case Kind::Unmapped:
            if (known != children_.end()) known->mapped = false;
            return;
        case Kind::Mapped:
            if (known == children_.end()) return;
            known->mapped = true;
            known->popup = report.override_redirect;
            return;
        case Kind::Moved:
            if (known == children_.end()) return;
            known->x = report.x;
            known->y = report.y;
            return;
        case Kind::Configured: {
            if (known == children_.end()) return;
            Child child = *known;
            child.x = report.x;
            child.y = report.y;
            child.width = report.width;
            child.height = report.height;
            child.border_width = report.border_width;
            child.popup = report.override_redirect;
            // The index is saved before the erase, so that an unknown sibling puts the window back
            // where it stood: at index 2 of four, it returns to index 2.
            const auto was_at = known - children_.begin();
            children_.erase(known);
            // Just above its sibling, or at the bottom; where the sibling is unknown, where it was.
            const auto below = report.above == 0 ? children_.begin() : find(report.above);
            if (report.above != 0 && below == children_.end()) {
                children_.insert(children_.begin() + was_at, child);
                return;
            }
            // Zero means the bottom; otherwise the window goes after its sibling. With [A, B, C]
            // and C configured above A, erasing C gives [A, B], A is found at 0, and C is inserted
            // at 1, giving [A, C, B].
            children_.insert(report.above == 0 ? below : below + 1, child);
            return;
        }
        case Kind::Circulated: {
            if (known == children_.end()) return;
            const Child child = *known;
            children_.erase(known);
            // The end of the vector is the top, and the beginning is the bottom.
            children_.insert(report.on_top ? children_.end() : children_.begin(), child);
            return;
        }
        case Kind::Reparented:
            return;
    }
}

std::vector<TopLevelOrder::Child> TopLevelOrder::mapped_at(Point point) const {
    std::vector<Child> found;
    for (auto child = children_.rbegin(); child != children_.rend(); ++child) {
        if (!child->mapped) continue;
        // Its outer area: the border around its inside is the window's too.
        const double right = child->x + child->width + 2.0 * child->border_width;
        const double bottom = child->y + child->height + 2.0 * child->border_width;
        if (point.x < child->x || point.y < child->y || point.x >= right || point.y >= bottom) continue;
        found.push_back(*child);
    }
    return found;
}

std::vector<TopLevelOrder::Child> TopLevelOrder::mapped() const {
    std::vector<Child> found;
    // Reverse order gives the topmost first, matching mapped_at.
    for (auto child = children_.rbegin(); child != children_.rend(); ++child) {
        if (child->mapped) found.push_back(*child);
    }
    return found;
}

}  // namespace pelliquart::platform::x11
