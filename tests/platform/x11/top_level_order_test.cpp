// The root's children as the stream of the server's structure reports tells them.
#include "platform/x11/top_level_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelliquart::platform::x11 {
namespace {

using Kind = StructureReport::Kind;

// Arbitrary distinct window ids. Only the root id matters, because reports name it as the parent.
constexpr std::uint32_t root = 0x100;
constexpr std::uint32_t main_window = 0x201;
constexpr std::uint32_t dialog = 0x301;
constexpr std::uint32_t frame = 0x401;

// Every report built here is about a child of the root, unless a case changes the parent
// afterwards.
StructureReport report(Kind kind, std::uint32_t window) {
    StructureReport made;
    made.kind = kind;
    made.parent = root;
    made.window = window;
    return made;
}
StructureReport created(std::uint32_t window, std::int16_t x, std::int16_t y, std::uint16_t width,
                        std::uint16_t height) {
    auto made = report(Kind::Created, window);
    made.x = x;
    made.y = y;
    made.width = width;
    made.height = height;
    return made;
}
// Every configured window is 200 by 100. above is the sibling it is stacked over, and 0 puts it at
// the bottom, as in the "restacked to the bottom" case.
StructureReport configured(std::uint32_t window, std::int16_t x, std::int16_t y, std::uint32_t above) {
    auto made = report(Kind::Configured, window);
    made.x = x;
    made.y = y;
    made.width = 200;
    made.height = 100;
    made.above = above;
    return made;
}

TEST(TopLevelOrder, TheWindowsAtAPointFollowTheReportsInTheirOrder) {
    // The main window at 0,0 400x300, shown; the dialog reports follow.
    const TopLevelOrder::Child shown_main{main_window, 0, 0, 400, 300, 0, true, false};
    // (50, 50) lies inside both the 400x300 main window and the dialog at 0,0 200x100. Moving the
    // dialog to 300,300 makes it cover 300 to 500 on each axis, so it no longer holds the point.
    const Point point{50, 50};
    // A reparent report moves the dialog under the frame, so it is no longer a child of the root.
    auto reparented = report(Kind::Reparented, dialog);
    reparented.new_parent = frame;
    // A map report whose parent is the frame concerns the frame's children and must leave the
    // root's list alone.
    auto elsewhere = report(Kind::Mapped, dialog);
    elsewhere.parent = frame;
    struct Case {
        const char* name;
        std::vector<StructureReport> reports;
        std::vector<std::uint32_t> at_point;  // topmost first
    };
    const Case cases[] = {
        {"a window created is not shown until mapped", {created(dialog, 0, 0, 200, 100)}, {main_window}},
        {"a dialog mapped over the main window is on top",
         {created(dialog, 0, 0, 200, 100), report(Kind::Mapped, dialog)},
         {dialog, main_window}},
        {"unmapped, it no longer holds the point",
         {created(dialog, 0, 0, 200, 100), report(Kind::Mapped, dialog), report(Kind::Unmapped, dialog)},
         {main_window}},
        {"destroyed, it is gone",
         {created(dialog, 0, 0, 200, 100), report(Kind::Mapped, dialog), report(Kind::Destroyed, dialog)},
         {main_window}},
        {"restacked to the bottom, it lies below",
         {created(dialog, 0, 0, 200, 100), report(Kind::Mapped, dialog), configured(dialog, 0, 0, 0)},
         {main_window, dialog}},
        {"restacked above the main window again",
         {created(dialog, 0, 0, 200, 100), report(Kind::Mapped, dialog), configured(dialog, 0, 0, 0),
          configured(dialog, 0, 0, main_window)},
         {dialog, main_window}},
        {"moved away from the point",
         {created(dialog, 0, 0, 200, 100), report(Kind::Mapped, dialog),
          configured(dialog, 300, 300, main_window)},
         {main_window}},
        {"reparented into a frame, it is no child of the root",
         {created(dialog, 0, 0, 200, 100), report(Kind::Mapped, dialog), reparented},
         {main_window}},
        {"a report about another window's children changes nothing",
         {created(dialog, 0, 0, 200, 100), elsewhere},
         {main_window}},
        {"a report taken again changes nothing",
         {created(dialog, 0, 0, 200, 100), report(Kind::Mapped, dialog), created(dialog, 0, 0, 200, 100),
          report(Kind::Mapped, dialog)},
         {dialog, main_window}},
    };
    // Each case starts a fresh order at the root, seeded with the shown main window, then applies
    // its reports in order.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TopLevelOrder order(root);
        order.reset({shown_main});
        for (const auto& taken : test.reports)
            order.take(taken);
        std::vector<std::uint32_t> found;
        // Only mapped children containing the point are collected, topmost first, matching the
        // order of at_point.
        for (const auto& child : order.mapped_at(point))
            found.push_back(child.window);
        EXPECT_EQ(found, test.at_point);
    }
}

}  // namespace
}  // namespace pelliquart::platform::x11
