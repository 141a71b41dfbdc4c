/*
 * Checks how a window recorded with a click is found again among the windows on screen.
 * plain_title sets aside modification marks and trailing counters. match_window tries the exact
 * title first, then the plain title, then the application's only window of the recorded kind and
 * role. find_window does the same search through a fake accessibility desktop, using a target
 * captured by capture_click_target. The helpers give every window the same class, so class never
 * tells two windows apart and only title, kind, transience and role can decide.
 */
#include "automation/window_match.h"

#include <gtest/gtest.h>

#include "automation/element_capture.h"
#include "automation/element_search.h"
#include "support/fake_accessibility.h"
#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

// Leading or trailing asterisks and bullet marks go, and so does an asterisk glued to a word.
// Trailing counters in (), [] or <> go too, and runs of spaces collapse to one. A counter must be
// digits alone, so "(draft)" and "(12a)" stay. A lone "*" between words is a mark as well: "2 * 3"
// gives "2 3", and "***" leaves the empty string.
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
        // Labels any failure with the input title, since all cases share one loop.
        SCOPED_TRACE(test.title);
        EXPECT_EQ(plain_title(test.title), test.plain);
    }
}

// A window as toolkits set them: every window of an application has the same class.
platform::ScreenWindow shown(const char* application, std::optional<std::string> title, double x,
                             const char* type = "normal", bool transient = false,
                             std::optional<std::string> role = std::nullopt) {
    platform::ScreenWindow window;
    window.application = application;
    window.title = std::move(title);
    // Fixed for every window, so each shown window's class equals the recorded class and never
    // separates candidates.
    window.window_class = "Editor";
    window.window_type = type;
    window.transient = transient;
    window.role = std::move(role);
    // The x of the origin identifies which window was found; y stays 0.
    window.origin = {x, 0};
    return window;
}

// Builds a recording of the same application and class. The two zeros are left as they are in
// every recording, and kind, transience and role default to a non-transient normal window with no
// role.
WindowInfo recorded(std::optional<std::string> title, std::optional<std::string> type = "normal",
                    std::optional<bool> transient = false, std::optional<std::string> role = std::nullopt) {
    return {"org.example.Editor", std::move(title), 0, 0, "Editor", std::move(type), transient,
            std::move(role)};
}

// Two windows with an equal exact title resolve to the first listed one. Two equal plain titles
// give no match. The kind fallback applies only to a recorded non-transient normal window whose
// kind was recorded, and only when exactly one such window of its application is shown. A recorded
// role must be met by the shown window's role. Dialogs, tool windows and transient windows are
// found only by title.
TEST(MatchWindow, FindsTheRecordedWindowByTitleThenPlainTitleThenItsApplicationsOnlyWindowOfItsKind) {
    struct Case {
        const char* name;
        std::vector<platform::ScreenWindow> shown;
        WindowInfo recorded;
        // nullopt when no window may be returned.
        std::optional<double> found;  // the origin x of the window found
    };
    const WindowInfo untitled = recorded("Untitled 1 - Editor");
    const WindowInfo preferences = recorded("Preferences", "dialog", true);
    const Case cases[] = {
        {"the same title",
         {shown("org.example.Editor", "Other - Editor", 1),
          shown("org.example.Editor", "Untitled 1 - Editor", 2)},
         untitled,
         2},
        {"the same title, the topmost of two",
         {shown("org.example.Editor", "Untitled 1 - Editor", 1),
          shown("org.example.Editor", "Untitled 1 - Editor", 2)},
         untitled,
         1},
        {"a title that gained a modification mark",
         {shown("org.example.Editor", "Other - Editor", 1),
          shown("org.example.Editor", "*Untitled 1 - Editor", 2)},
         untitled,
         2},
        {"a title that lost its mark",
         {shown("org.example.Editor", "Doc - Editor", 3)},
         {"org.example.Editor", "*Doc (2) - Editor", 0, 0, std::nullopt},
         3},
        {"the same title in another application",
         {shown("org.example.Viewer", "Untitled 1 - Editor", 1)},
         untitled,
         std::nullopt},
        {"two windows that match once marks are set aside, the kind deciding nothing",
         {shown("org.example.Editor", "*Untitled 1 - Editor", 1),
          shown("org.example.Editor", "Untitled 1 - Editor (2)", 2)},
         untitled,
         std::nullopt},
        {"a renamed document in the application's only main window, a dialog shown too",
         {shown("org.example.Editor", "Report.txt - Editor", 4),
          shown("org.example.Editor", "Find", 5, "dialog", true)},
         untitled,
         4},
        {"a renamed document among two main windows",
         {shown("org.example.Editor", "Report.txt - Editor", 4),
          shown("org.example.Editor", "Notes.txt - Editor", 5)},
         untitled,
         std::nullopt},
        {"a renamed document recorded without its kind",
         {shown("org.example.Editor", "Report.txt - Editor", 4)},
         {"org.example.Editor", "Untitled 1 - Editor", 0, 0, "Editor"},
         std::nullopt},
        {"a dialog's click with only the main window shown",
         {shown("org.example.Editor", "Untitled 1 - Editor", 4)},
         preferences,
         std::nullopt},
        {"a main window's click with only a dialog shown",
         {shown("org.example.Editor", "Preferences", 5, "dialog", true)},
         untitled,
         std::nullopt},
        // A dialog is found by its title: the only other dialog of its application is another dialog,
        // not the recorded one with a new title.
        {"a dialog's click with only another dialog of its application shown",
         {shown("org.example.Editor", "Untitled 1 - Editor", 4),
          shown("org.example.Editor", "Preferences", 5, "dialog", true)},
         recorded("Find", "dialog", true),
         std::nullopt},
        {"a dialog's click with another dialog of the recorded role shown",
         {shown("org.example.Editor", "Settings", 5, "dialog", true, "preferences")},
         recorded("Preferences", "dialog", true, "preferences"),
         std::nullopt},
        {"a tool window's click with only another tool window shown",
         {shown("org.example.Editor", "Colours", 5, "utility", false)},
         recorded("Brushes", "utility", false),
         std::nullopt},
        {"a main window's click with only a transient window of the kind normal shown",
         {shown("org.example.Editor", "Find", 5, "normal", true)},
         untitled,
         std::nullopt},
        {"a main window recorded as transient",
         {shown("org.example.Editor", "Report.txt - Editor", 4, "normal", true)},
         recorded("Untitled 1 - Editor", "normal", true),
         std::nullopt},
        {"another role than the recorded one",
         {shown("org.example.Editor", "Report.txt - Editor", 4, "normal", false, "browser")},
         recorded("Untitled 1 - Editor", "normal", false, "editor"),
         std::nullopt},
        {"the recorded role",
         {shown("org.example.Editor", "Report.txt - Editor", 4, "normal", false, "browser"),
          shown("org.example.Editor", "Notes.txt - Editor", 6, "normal", false, "editor")},
         recorded("Untitled 1 - Editor", "normal", false, "editor"),
         6},
        {"an untitled window",
         {shown("org.example.Editor", std::nullopt, 6)},
         {"org.example.Editor", std::nullopt, 0, 0, std::nullopt},
         6},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto* found = match_window(test.shown, test.recorded);
        // Checks first that a window was found exactly when one was expected, so the continue
        // below never dereferences a null result.
        ASSERT_EQ(found != nullptr, test.found.has_value());
        if (!found) continue;
        EXPECT_EQ(found->origin.x, *test.found);
    }
}

// The kind a click's window gives when it is recorded is what finds that window again once its title
// changed past recognition.
TEST(FindWindow, FindsARecordedWindowAfterItsTitleChanged) {
    testing::VirtualClock clock;
    testing::FakeAccessibility desktop(clock);
    // Spans 400 by 300 from (100, 50), so the click at (200, 100) in the capture below lands
    // inside it.
    platform::ScreenWindow editor{7,       "org.example.Editor", "Untitled 1 - Editor", {100, 50}, "Editor",
                                  "normal"};
    desktop.set_windows({{editor, {100, 50, 400, 300}}});
    const auto target = capture_click_target(desktop, 200, 100, {});
    ASSERT_TRUE(target && target->window);
    // The class, kind and transient flag must be captured, because the second title below can only
    // be found through them.
    EXPECT_EQ(target->window->window_class, "Editor");
    EXPECT_EQ(target->window->window_type, "normal");
    EXPECT_EQ(target->window->transient, false);

    // A modification mark is set aside; a renamed document leaves the application's only main window, a
    // dialog of the same class beside it.
    platform::ScreenWindow dialog{7, "org.example.Editor", "Find", {0, 0}, "Editor", "dialog", true};
    // "*Untitled 1 - Editor" is found by its plain title, and "Report.txt - Editor" through the
    // only normal non-transient window of the application. The dialog of the same class is listed
    // first, so it would win if kind were ignored.
    for (const char* title : {"*Untitled 1 - Editor", "Report.txt - Editor"}) {
        SCOPED_TRACE(title);
        platform::ScreenWindow moved = editor;
        moved.title = title;
        // A new origin proves the result is the moved editor, not a window at the recorded place.
        moved.origin = {300, 80};
        desktop.set_windows({{dialog, {0, 0, 50, 50}}, {moved, {300, 80, 400, 300}}});
        const auto found = find_window(desktop, *target->window);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->origin, (platform::Point{300, 80}));
    }
}

}  // namespace
}  // namespace pelliquart::automation
