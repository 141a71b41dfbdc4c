#include "automation/window_match.h"

#include <gtest/gtest.h>

#include "automation/element_capture.h"
#include "automation/element_search.h"
#include "support/fake_accessibility.h"
#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

TEST(PlainTitle, SetsAsideModificationMarksAndCounters) {
    struct Case {
        const char* title;
        const char* plain;
    };
    const Case cases[] = {
        {"*Untitled 1 - Editor", "Untitled 1 - Editor"},
        {"Untitled 1* - Editor", "Untitled 1 - Editor"},
        {"Untitled 1 - Editor *", "Untitled 1 - Editor"},
        {"\u25cf notes.txt - Code", "notes.txt - Code"},
        {"\u2022notes.txt", "notes.txt"},
        {"Doc (2)", "Doc"},
        {"Doc [3] - Viewer", "Doc - Viewer"},
        {"Terminal <2>", "Terminal"},
        {"  Spaced   out  ", "Spaced out"},
        // Numbers that are part of the name stay.
        {"Report 2024 (draft)", "Report 2024 (draft)"},
        {"Page (12a)", "Page (12a)"},
        {"2 * 3", "2 3"},
        {"***", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        EXPECT_EQ(plain_title(test.title), test.plain);
    }
}

platform::ScreenWindow shown(const char* application, std::optional<std::string> title,
                             std::optional<std::string> window_class, double x) {
    platform::ScreenWindow window;
    window.application = application;
    window.title = std::move(title);
    window.window_class = std::move(window_class);
    window.origin = {x, 0};
    return window;
}

TEST(MatchWindow, FindsTheRecordedWindowByTitleThenPlainTitleThenItsApplicationsOnlyWindowOfItsClass) {
    struct Case {
        const char* name;
        std::vector<platform::ScreenWindow> shown;
        WindowInfo recorded;
        std::optional<double> found;  // the origin x of the window found
    };
    const WindowInfo untitled{"org.example.Editor", "Untitled 1 - Editor", 0, 0, "Editor"};
    const Case cases[] = {
        {"the same title",
         {shown("org.example.Editor", "Other - Editor", "Editor", 1),
          shown("org.example.Editor", "Untitled 1 - Editor", "Editor", 2)},
         untitled,
         2},
        {"the same title, the topmost of two",
         {shown("org.example.Editor", "Untitled 1 - Editor", "Editor", 1),
          shown("org.example.Editor", "Untitled 1 - Editor", "Editor", 2)},
         untitled,
         1},
        {"a title that gained a modification mark",
         {shown("org.example.Editor", "Other - Editor", "Editor", 1),
          shown("org.example.Editor", "*Untitled 1 - Editor", "Editor", 2)},
         untitled,
         2},
        {"a title that lost its mark",
         {shown("org.example.Editor", "Doc - Editor", "Editor", 3)},
         {"org.example.Editor", "*Doc (2) - Editor", 0, 0, std::nullopt},
         3},
        {"the same title in another application",
         {shown("org.example.Viewer", "Untitled 1 - Editor", "Editor", 1)},
         untitled,
         std::nullopt},
        {"two windows that match once marks are set aside, the class deciding nothing",
         {shown("org.example.Editor", "*Untitled 1 - Editor", "Editor", 1),
          shown("org.example.Editor", "Untitled 1 - Editor (2)", "Editor", 2)},
         untitled,
         std::nullopt},
        {"a renamed document in the application's only window of the class",
         {shown("org.example.Editor", "Report.txt - Editor", "Editor", 4),
          shown("org.example.Editor", "Preferences", "Dialog", 5)},
         untitled,
         4},
        {"a renamed document among two windows of the class",
         {shown("org.example.Editor", "Report.txt - Editor", "Editor", 4),
          shown("org.example.Editor", "Notes.txt - Editor", "Editor", 5)},
         untitled,
         std::nullopt},
        {"a renamed document recorded without a class",
         {shown("org.example.Editor", "Report.txt - Editor", "Editor", 4)},
         {"org.example.Editor", "Untitled 1 - Editor", 0, 0, std::nullopt},
         std::nullopt},
        {"an untitled window",
         {shown("org.example.Editor", std::nullopt, "Editor", 6)},
         {"org.example.Editor", std::nullopt, 0, 0, std::nullopt},
         6},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto* found = match_window(test.shown, test.recorded);
        ASSERT_EQ(found != nullptr, test.found.has_value());
        if (!found) continue;
        EXPECT_EQ(found->origin.x, *test.found);
    }
}

// The class a click's window gives when it is recorded is what finds that window again once its title
// changed past recognition.
TEST(FindWindow, FindsARecordedWindowAfterItsTitleChanged) {
    testing::VirtualClock clock;
    testing::FakeAccessibility desktop(clock);
    platform::ScreenWindow editor{7, "org.example.Editor", "Untitled 1 - Editor", {100, 50}, "Editor"};
    desktop.set_windows({{editor, {100, 50, 400, 300}}});
    const auto target = capture_click_target(desktop, 200, 100, {});
    ASSERT_TRUE(target && target->window);
    EXPECT_EQ(target->window->window_class, "Editor");

    // A modification mark is set aside; a renamed document leaves the application's only window of its class.
    for (const char* title : {"*Untitled 1 - Editor", "Report.txt - Editor"}) {
        SCOPED_TRACE(title);
        platform::ScreenWindow moved = editor;
        moved.title = title;
        moved.origin = {300, 80};
        desktop.set_windows({{moved, {300, 80, 400, 300}}});
        EXPECT_EQ(find_window(desktop, *target->window), (platform::Point{300, 80}));
    }
}

}  // namespace
}  // namespace pelliquart::automation
