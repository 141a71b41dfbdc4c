/*
 * Tests capture_element_at_point against a fake accessibility tree. Each case checks the
 * ElementInfo it builds for the element under a point: role, subrole, title, identifier, bundle
 * id, an ancestor path, and the probed point as original_x/original_y. Cases cover what stands in
 * for a missing title or bundle id, how far the path reaches, how untitled menus borrow a name,
 * and how names are trimmed. Nothing is answered for an empty point or a broken hit test. Most
 * tests build a fresh tree on a VirtualClock.
 */
#include "automation/element_capture.h"

#include <gtest/gtest.h>

#include "support/fake_accessibility.h"
#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using testing::FakeAccessibility;

// A frame over every point these tests probe, so any node given it lies under (1, 1) and the hit
// lands on the innermost of them.
constexpr platform::Rect everywhere{0, 0, 1000, 1000};

// One tree serves all cases: a Notes application with a toolbar button, an untitled button named
// by its description, a text below a roleless node, and an orphan application.
TEST(ElementCapture, DescribesTheElementUnderThePoint) {
    testing::VirtualClock clock;
    FakeAccessibility tree(clock);
    auto* app = tree.add_application(41, "org.example.Notes", "Notes");
    auto* window = tree.add_child(app, {.role = "AXWindow", .title = "Notes", .frame = everywhere});
    auto* group = tree.add_child(window, {.role = "AXGroup", .frame = platform::Rect{0, 0, 500, 500}});
    tree.add_child(group, {.role = "AXButton",
                           .title = "New Note",
                           .frame = platform::Rect{10, 10, 100, 30},
                           .subrole = "AXToolbarButton",
                           .identifier = "new-note"});
    tree.add_child(
        group,
        {.role = "AXButton", .title = "", .frame = platform::Rect{200, 10, 30, 30}, .description = "Close"});
    // Roleless and untitled, it sits between the window and the static text that the probe at
    // (605, 605) hits.
    auto* hidden = tree.add_child(window, {.frame = platform::Rect{600, 600, 100, 100}});
    tree.add_child(hidden,
                   {.role = "AXStaticText", .title = "deep", .frame = platform::Rect{600, 600, 10, 10}});
    // Process 0 with no bundle id. Its window lies inside the Notes window's square, yet the case
    // at (910, 10) expects this window to be the one hit.
    auto* orphan_app = tree.add_application(0, std::nullopt, "Orphan");
    tree.add_child(orphan_app,
                   {.role = "AXWindow", .title = "Scratch", .frame = platform::Rect{900, 0, 50, 50}});

    struct Case {
        std::string name;
        double x;
        double y;
        std::optional<ElementInfo> expected;
    };
    ElementInfo button;
    button.role = "AXButton";
    button.subrole = "AXToolbarButton";
    button.title = "New Note";
    button.identifier = "new-note";
    button.app_bundle_id = "org.example.Notes";
    button.path = "AXApplication[Notes] > AXWindow[Notes] > AXGroup > AXButton[New Note]";
    // The probed point itself, not the element's centre, which would be (60, 25).
    button.original_x = 20.25;
    button.original_y = 15.75;
    ElementInfo close;
    close.role = "AXButton";
    close.title = "Close";  // from the description, while the path keeps the role alone
    close.app_bundle_id = "org.example.Notes";
    close.path = "AXApplication[Notes] > AXWindow[Notes] > AXGroup > AXButton";
    close.original_x = 210;
    close.original_y = 20;
    ElementInfo deep;
    deep.role = "AXStaticText";
    deep.title = "deep";
    deep.app_bundle_id = "org.example.Notes";
    deep.path =
        "AXApplication[Notes] > AXWindow[Notes] > AXStaticText[deep]";  // the roleless parent is skipped
    deep.original_x = 605;
    deep.original_y = 605;
    ElementInfo untitled_process;
    untitled_process.role = "AXWindow";
    untitled_process.title = "Scratch";
    untitled_process.app_bundle_id = "Scratch";  // no process: the window's title stands in
    untitled_process.path = "AXApplication[Orphan] > AXWindow[Scratch]";
    untitled_process.original_x = 910;
    untitled_process.original_y = 10;
    // The last point lies beyond every frame, so no element is described.
    const Case cases[] = {
        {"a titled button", 20.25, 15.75, button},
        {"the description stands in for an empty title", 210, 20, close},
        {"an ancestor without role adds no path entry", 605, 605, deep},
        {"the window title stands in for an unknown application", 910, 10, untitled_process},
        {"nothing there", 1500, 1500, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(capture_element_at_point(tree, test.x, test.y), test.expected);
    }
}

TEST(ElementCapture, PathKeepsTheTenNearestElements) {
    testing::VirtualClock clock;
    FakeAccessibility tree(clock);
    auto* app = tree.add_application(7, "app", "App");
    auto* window = tree.add_child(app, {.role = "AXWindow", .title = "W", .frame = everywhere});
    // Twelve levels below the window: the path starts at the ninth ancestor of the leaf.
    auto* bottom = tree.add_chain(window, 11, everywhere);
    tree.add_child(bottom, {.role = "AXButton", .title = "Leaf", .frame = everywhere});
    const auto info = capture_element_at_point(tree, 1, 1);
    ASSERT_TRUE(info);
    std::string expected;
    // Nine group entries and the leaf make ten; the application, the window and the two groups
    // nearest the window fall outside the path.
    for (int level = 0; level < 9; ++level)
        expected += "AXGroup > ";
    EXPECT_EQ(info->path, expected + "AXButton[Leaf]");
}

TEST(ElementCapture, TheWindowTitleOfAnUnknownApplicationIsFoundAboveALongPath) {
    testing::VirtualClock clock;
    FakeAccessibility tree(clock);
    auto* app = tree.add_application(0, std::nullopt, "Orphan");
    auto* window = tree.add_child(app, {.role = "AXWindow", .title = "Scratch", .frame = everywhere});
    // Deeper than the path reaches: the window is found by climbing on past its first element.
    auto* bottom = tree.add_chain(window, 11, everywhere);
    tree.add_child(bottom, {.role = "AXButton", .title = "Leaf", .frame = everywhere});
    const auto info = capture_element_at_point(tree, 1, 1);
    ASSERT_TRUE(info);
    // The application has no bundle id, so only the window's title, twelve levels above the leaf,
    // can give this value.
    EXPECT_EQ(info->app_bundle_id, "Scratch");
}

// A menu that a toolkit leaves untitled takes the title of the menu bar item or menu item that opens it.
TEST(ElementCapture, AnUntitledMenuIsNamedAfterTheItemThatOpensIt) {
    struct Case {
        const char* name;
        std::string opener_role;
        std::optional<std::string> menu_title;
        std::string path;
    };
    // Only an AXMenu without its own title borrows its opener's, and only from an AXMenuBarItem or
    // AXMenuItem. Under the AXGroup the menu stays a bare role entry, while the titled group
    // itself still shows [File].
    const Case cases[] = {
        {"below a menu bar item", "AXMenuBarItem", std::nullopt,
         "AXWindow[W] > AXMenuBarItem[File] > AXMenu[File] > AXMenuItem[New]"},
        {"below a menu item, as a submenu", "AXMenuItem", std::nullopt,
         "AXWindow[W] > AXMenuItem[File] > AXMenu[File] > AXMenuItem[New]"},
        {"titled itself", "AXMenuBarItem", "Recent",
         "AXWindow[W] > AXMenuBarItem[File] > AXMenu[Recent] > AXMenuItem[New]"},
        {"below a control that opens nothing", "AXGroup", std::nullopt,
         "AXWindow[W] > AXGroup[File] > AXMenu > AXMenuItem[New]"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        FakeAccessibility tree(clock);
        auto* app = tree.add_application(7, "app", "App");
        auto* window = tree.add_child(app, {.role = "AXWindow", .title = "W", .frame = everywhere});
        auto* opener =
            tree.add_child(window, {.role = test.opener_role, .title = "File", .frame = everywhere});
        auto* menu =
            tree.add_child(opener, {.role = "AXMenu", .title = test.menu_title, .frame = everywhere});
        tree.add_child(menu, {.role = "AXMenuItem", .title = "New", .frame = everywhere});
        // Every node spans `everywhere`, so (1, 1) hits the AXMenuItem, the deepest of them, and
        // the path shows the whole chain.
        const auto info = capture_element_at_point(tree, 1, 1);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->path, "AXApplication[App] > " + test.path);
    }
}

// A name is kept as the step's text shows it: a menu item's padding before its shortcut, or the shortcut
// after a tab, is no part of it, in the title and in the path alike; a name of blanks alone is no name.
TEST(ElementCapture, NamesAreKeptTrimmed) {
    struct Case {
        const char* name;
        std::optional<std::string> title;
        std::optional<std::string> kept;
        std::string entry;  // the item's entry in the path
    };
    // A tab and what follows it are dropped, as are blanks on both sides; a title of blanks alone
    // becomes no title, so its path entry shows the role bare.
    const Case cases[] = {
        {"padding before a shortcut", "Select All      ", "Select All", "AXMenuItem[Select All]"},
        {"a shortcut after a tab", "Select All\tCtrl+A", "Select All", "AXMenuItem[Select All]"},
        {"blanks on both sides", "  Paste ", "Paste", "AXMenuItem[Paste]"},
        {"nothing but blanks", "  ", std::nullopt, "AXMenuItem"},
        {"a name as it is", "Select All", "Select All", "AXMenuItem[Select All]"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        FakeAccessibility tree(clock);
        auto* app = tree.add_application(7, "app", "App");
        // The window title "W " carries a trailing blank that the expected path drops, so trimming
        // holds for every path entry, not only the captured item.
        auto* window = tree.add_child(app, {.role = "AXWindow", .title = "W ", .frame = everywhere});
        auto* menu = tree.add_child(window, {.role = "AXMenu", .frame = everywhere});
        tree.add_child(menu, {.role = "AXMenuItem", .title = test.title, .frame = everywhere});
        const auto info = capture_element_at_point(tree, 1, 1);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->title, test.kept);
        EXPECT_EQ(info->path, "AXApplication[App] > AXWindow[W] > AXMenu > " + test.entry);
    }
}

TEST(ElementCapture, BrokenLookupAnswersNothing) {
    testing::VirtualClock clock;
    FakeAccessibility tree(clock);
    auto* app = tree.add_application(7, "app", "App");
    tree.add_child(app, {.role = "AXWindow", .title = "W", .frame = everywhere});
    // A broken hit test yields nullopt, the same answer as for a point over nothing, rather than
    // an error.
    tree.set_hit_test_broken(true);
    EXPECT_EQ(capture_element_at_point(tree, 1, 1), std::nullopt);
}

}  // namespace
}  // namespace pelliquart::automation
