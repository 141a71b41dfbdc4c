#include "automation/element_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_accessibility.h"
#include "support/log_capture.h"
#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using namespace std::chrono_literals;
using platform::Point;
using platform::Rect;
using testing::FakeAccessibility;
using testing::FakeNode;

constexpr Rect screen{0, 0, 1000, 1000};

ElementInfo query(std::optional<std::string> role, std::optional<std::string> title,
                  std::optional<std::string> app = std::nullopt) {
    ElementInfo info;
    info.role = std::move(role);
    info.title = std::move(title);
    info.app_bundle_id = std::move(app);
    return info;
}

bool logged(const testing::LogCapture& log, const std::string& message) {
    const auto messages = log.messages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// The process the search runs in, whose applications it passes over; no fake application has it.
constexpr std::int32_t own_pid = 4242;

struct Desktop {
    testing::VirtualClock clock;
    FakeAccessibility tree{clock};
    ElementSearch search{tree, clock, own_pid};
};

TEST(ElementSearch, FindsByRoleAndTitle) {
    struct Case {
        std::string name;
        ElementInfo query;
        std::optional<Point> expected;
        std::string warning;
    };
    Desktop desktop;
    auto* other = desktop.tree.add_application(10, "org.example.Other", "Other");
    auto* other_window = desktop.tree.add_child(other, {.role = "AXWindow", .title = "O", .frame = screen});
    desktop.tree.add_child(other_window, {.role = "AXButton", .title = "Save", .frame = Rect{0, 0, 10, 10}});
    auto* editor = desktop.tree.add_application(11, "org.example.Editor", "Editor");
    auto* window = desktop.tree.add_child(editor, {.role = "AXWindow", .title = "E", .frame = screen});
    desktop.tree.add_child(window, {.role = "AXButton", .title = "Save", .frame = Rect{100, 100, 40, 20}});
    desktop.tree.add_child(window, {.role = "AXButton", .title = "Save As", .frame = Rect{200, 100, 40, 20}});
    desktop.tree.add_child(
        window, {.role = "AXButton", .title = "", .frame = Rect{300, 100, 40, 20}, .description = "Print"});
    desktop.tree.add_child(window, {.role = "AXCheckBox", .title = "Wrap", .frame = Rect{400, 100, 40, 20}});
    desktop.tree.add_child(window, {.role = "AXButton", .title = "Sizeless"});
    // Titles come from other applications and from macros: a line break in either must not start a log line.
    desktop.tree.add_child(window,
                           {.role = "AXButton",
                            .title = "Open \xE2\x80\xA9\n[2026-01-01][00:00:00][pelliquart_lib][ERROR] x",
                            .frame = Rect{500, 100, 40, 20}});
    const Case cases[] = {
        {"only the recorded application is searched", query("AXButton", "Save", "org.example.Editor"),
         Point{120, 110}, ""},
        {"without an application the list order holds", query("AXButton", "Save"), Point{5, 5}, ""},
        {"a contained title matches with a warning", query("AXButton", "As", "org.example.Editor"),
         Point{220, 110}, "Exact match failed for 'As', using fuzzy match on 'Save As'"},
        {"comparisons are case-sensitive", query("AXButton", "save"), std::nullopt, ""},
        {"the description stands in for an empty title", query("AXButton", "Print"), Point{320, 110}, ""},
        {"the role must match", query("AXButton", "Wrap"), std::nullopt, ""},
        {"a title without a role", query(std::nullopt, "Wrap"), Point{420, 110}, ""},
        {"a role alone is not searched", query("AXCheckBox", std::nullopt), std::nullopt, ""},
        {"an empty title is not searched", query("AXCheckBox", ""), std::nullopt, ""},
        // Found, its centre would take the click to wherever the window's middle is.
        {"a window is not searched", query("AXWindow", "E", "org.example.Editor"), std::nullopt, ""},
        {"a match without a frame is passed over", query("AXButton", "Sizeless"), std::nullopt, ""},
        {"a fuzzy match between foreign texts is logged escaped",
         query("AXButton", "\xE2\x80\xA9\n[2026-01-01][00:00:00][pelliquart_lib][ERROR] x"), Point{520, 110},
         "Exact match failed for '\\u{2029}\\n[2026-01-01][00:00:00][pelliquart_lib][ERROR] x', using fuzzy "
         "match "
         "on 'Open \\u{2029}\\n[2026-01-01][00:00:00][pelliquart_lib][ERROR] x'"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::LogCapture log;
        EXPECT_EQ(desktop.search.find_element(test.query), test.expected);
        if (!test.warning.empty()) {
            EXPECT_TRUE(logged(log, test.warning));
        }
    }
}

// Where an application has several elements of the recorded role and title (a gallery of same-named check
// boxes), an enabled one with the exact title wins over the others, and of those the one nearest where the
// recorded one was clicked. An element nobody can see (of a minimised window, a hidden page) is never found.
TEST(ElementSearch, SeveralMatchesPreferEnabledThenNearest) {
    struct Button {
        Rect frame;
        bool enabled;
        std::string title = "Apply";
        bool shown = true;
    };
    struct Case {
        std::string name;
        std::vector<Button> buttons;  // in the window's order
        Point recorded;
        std::optional<Point> expected;
    };
    const Case cases[] = {
        {"a disabled first match loses to an enabled one",
         {{Rect{0, 0, 20, 20}, false}, {Rect{500, 500, 20, 20}, true}},
         Point{10, 10},
         Point{510, 510}},
        {"of enabled exact matches, the one nearest the click",
         {{Rect{0, 0, 20, 20}, true}, {Rect{300, 0, 20, 20}, true}, {Rect{600, 0, 20, 20}, true}},
         Point{590, 5},
         Point{610, 10}},
        {"of enabled exact matches, the one the click lies in, however large",
         {{Rect{0, 0, 20, 20}, true}, {Rect{25, 0, 400, 20}, true}},
         Point{400, 5},
         Point{225, 10}},
        {"the second of six same-named ones",
         {{Rect{0, 0, 100, 20}, true},
          {Rect{0, 30, 100, 20}, true},
          {Rect{0, 60, 100, 20}, true},
          {Rect{0, 90, 100, 20}, true},
          {Rect{0, 120, 100, 20}, true},
          {Rect{0, 150, 100, 20}, true}},
         Point{30, 42},
         Point{50, 40}},
        // Rows, table cells and tool bars pack same-named controls without spacing: a click a pixel or
        // three inside the second must not go to the first, which comes earlier in the tree.
        {"packed edge to edge, a click 1 px inside the second",
         {{Rect{0, 0, 100, 20}, true}, {Rect{0, 20, 100, 20}, true}, {Rect{0, 40, 100, 20}, true}},
         Point{30, 21},
         Point{50, 30}},
        {"packed edge to edge, a click on their shared edge",
         {{Rect{0, 0, 100, 20}, true}, {Rect{0, 20, 100, 20}, true}},
         Point{30, 20},
         Point{50, 30}},
        {"packed 1 px apart, a click 2 px inside the second",
         {{Rect{0, 0, 100, 20}, true}, {Rect{0, 21, 100, 20}, true}},
         Point{30, 23},
         Point{50, 31}},
        {"packed 2 px apart side by side, a click 3 px inside the second",
         {{Rect{0, 0, 20, 20}, true}, {Rect{22, 0, 20, 20}, true}},
         Point{25, 10},
         Point{32, 10}},
        {"contained titles only: the enabled one nearest the recorded position",
         {{Rect{0, 0, 20, 20}, true, "Apply now"}, {Rect{600, 0, 20, 20}, true, "Apply all"}},
         Point{590, 5},
         Point{610, 10}},
        {"a match that does not show is passed over",
         {{Rect{0, 0, 20, 20}, true, "Apply", false}, {Rect{300, 0, 20, 20}, false}},
         Point{0, 0},
         Point{310, 10}},
        {"nothing that shows: nothing found",
         {{Rect{0, 0, 20, 20}, true, "Apply", false}},
         Point{0, 0},
         std::nullopt},
        {"all disabled: still the nearest",
         {{Rect{0, 0, 20, 20}, false}, {Rect{300, 0, 20, 20}, false}},
         Point{280, 0},
         Point{310, 10}},
        {"an exact title before a contained one, however near",
         {{Rect{0, 0, 20, 20}, true, "Apply all"}, {Rect{800, 800, 20, 20}, true}},
         Point{5, 5},
         Point{810, 810}},
        {"one match behaves as it always did, disabled or far",
         {{Rect{900, 900, 20, 20}, false}},
         Point{0, 0},
         Point{910, 910}},
        {"a match without a frame is passed over for one with",
         {{Rect{0, 0, 0, 0}, true}, {Rect{50, 50, 20, 20}, false}},
         Point{0, 0},
         Point{60, 60}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Desktop desktop;
        auto* app = desktop.tree.add_application(1, "org.example.Gallery", "Gallery");
        auto* window = desktop.tree.add_child(app, {.role = "AXWindow", .title = "G", .frame = screen});
        auto* group = desktop.tree.add_child(window, {.role = "AXGroup", .frame = screen});
        for (const auto& button : test.buttons) {
            auto* node = desktop.tree.add_child(group, {.role = "AXButton",
                                                        .title = button.title,
                                                        .frame = button.frame,
                                                        .enabled = button.enabled,
                                                        .shown = button.shown});
            if (button.frame.width == 0) node->frame.reset();
        }
        auto wanted = query("AXButton", "Apply", "org.example.Gallery");
        wanted.original_x = test.recorded.x;
        wanted.original_y = test.recorded.y;
        EXPECT_EQ(desktop.search.find_element(wanted), test.expected);
    }
}

// On a large application the search ends at an enabled exact match whose frame holds the recorded point: no
// later match can win, and what follows is never asked. A match elsewhere, even a few pixels off, may be a
// same-named neighbour of the one clicked, so the walk goes on.
TEST(ElementSearch, TheWalkEndsAtAnEnabledExactMatchWhereTheClickWas) {
    const auto calls_with = [](int trailing, Point recorded) {
        Desktop desktop;
        auto* app = desktop.tree.add_application(1, "org.example.Big", "Big");
        auto* window = desktop.tree.add_child(app, {.role = "AXWindow", .title = "B", .frame = screen});
        desktop.tree.add_child(window, {.role = "AXButton", .title = "Apply", .frame = Rect{0, 0, 20, 20}});
        for (int index = 0; index < trailing; ++index)
            desktop.tree.add_chain(window, 3, Rect{0, 0, 20, 20});
        auto wanted = query("AXButton", "Apply", "org.example.Big");
        wanted.original_x = recorded.x;
        wanted.original_y = recorded.y;
        EXPECT_EQ(desktop.search.find_element(wanted), (Point{10, 10}));
        return desktop.tree.calls();
    };
    for (const Point where : {Point{5, 5}, Point{0, 0}, Point{19, 19}}) {
        SCOPED_TRACE(where.x);
        EXPECT_EQ(calls_with(200, where), calls_with(0, where));
    }
    for (const Point where : {Point{300, 300}, Point{20, 10}, Point{23, 10}}) {
        SCOPED_TRACE(where.x);
        EXPECT_GT(calls_with(200, where), calls_with(0, where));
    }
}

// A macro never clicks the application that plays it: its elements are not searched, also not through a
// remembered place that one of its windows has come over since.
TEST(ElementSearch, OurOwnApplicationIsNeverSearched) {
    Desktop desktop;
    auto* own = desktop.tree.add_application(own_pid, "com.pelliquart.app", "Pelliquart");
    auto* own_window =
        desktop.tree.add_child(own, {.role = "AXWindow", .title = "Pelliquart", .frame = screen});
    desktop.tree.add_child(own_window, {.role = "AXMenuItem", .title = "View", .frame = Rect{0, 0, 40, 20}});
    const auto view = query("AXMenuItem", "View", "org.example.Editor");
    EXPECT_EQ(desktop.search.find_element(view), std::nullopt);

    auto* editor = desktop.tree.add_application(7, "org.example.Editor", "Editor");
    auto* window =
        desktop.tree.add_child(editor, {.role = "AXWindow", .title = "E", .frame = Rect{500, 500, 100, 100}});
    auto* item =
        desktop.tree.add_child(window, {.role = "AXMenuItem", .title = "View", .frame = Rect{0, 0, 40, 20}});
    desktop.clock.advance(application_list_lifetime);
    EXPECT_EQ(desktop.search.find_element(view), (Point{20, 10}));
    // The editor's item goes; our own window's item at the remembered place is not the one recorded.
    item->frame.reset();
    item->shown = false;
    EXPECT_EQ(desktop.search.find_element(view), std::nullopt);
}

TEST(ElementSearch, UntitledQueriesCostNoCalls) {
    Desktop desktop;
    desktop.tree.add_application(1, "a", "A");
    EXPECT_EQ(desktop.search.find_element(query("AXButton", std::nullopt)), std::nullopt);
    EXPECT_EQ(desktop.tree.calls(), 0u);
}

TEST(ElementSearch, CacheIsCheckedAtTheStoredPoint) {
    Desktop desktop;
    auto* app = desktop.tree.add_application(5, "org.example.App", "App");
    auto* window = desktop.tree.add_child(app, {.role = "AXWindow", .title = "W", .frame = screen});
    desktop.tree.add_chain(window, 6, Rect{0, 0, 1, 1});  // something to walk past in a full search
    FakeNode* button =
        desktop.tree.add_child(window, {.role = "AXButton", .title = "Go", .frame = Rect{50, 50, 20, 20}});
    const auto go = query("AXButton", "Go", "org.example.App");

    ASSERT_EQ(desktop.search.find_element(go), (Point{60, 60}));
    const auto full_search_calls = desktop.tree.calls();

    struct Step {
        std::string name;
        std::chrono::seconds advance;  // time passed since the step before
        // The button moves here, and a button of this title takes its old place; nothing moves without one.
        std::optional<Rect> button_to;
        std::string newcomer;
        Point expected;
        bool full_search;
    };
    const Step steps[] = {
        {"a fresh entry is answered after one check", 10s, {}, "", Point{60, 60}, false},
        {"exactly 30 s old still counts", 20s, {}, "", Point{60, 60}, false},
        {"an entry older than 30 s is passed over", 1s, {}, "", Point{60, 60}, true},
        {"an entry 29 s old whose point shows another element", 29s, Rect{500, 500, 20, 20}, "Other",
         Point{510, 510}, true},
        {"the replaced entry is used next", 1s, {}, "", Point{510, 510}, false},
        // A pane that opens pushes the button aside and brings its own controls: one whose title merely
        // holds the recorded one is not the button that the full search finds by its exact title.
        {"an entry whose point shows a control that only contains the title", 1s, Rect{800, 800, 20, 20},
         "Go on", Point{810, 810}, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        desktop.clock.advance(step.advance);
        if (step.button_to) {
            desktop.tree.add_child(window,
                                   {.role = "AXButton", .title = step.newcomer, .frame = button->frame});
            button->frame = *step.button_to;
        }
        const auto before = desktop.tree.calls();
        EXPECT_EQ(desktop.search.find_element(go), step.expected);
        const auto used = desktop.tree.calls() - before;
        if (step.full_search) {
            EXPECT_GE(used, full_search_calls - 2);  // the application list may come from its own cache
        } else {
            EXPECT_LE(used, 4u);
        }
    }
}

// An element whose title changes with every replay (a counter, a clock) is a new cache key each time: the
// remembered places must stay those young enough to be used, not grow with every search.
TEST(ElementSearch, RemembersOnlyPlacesYoungEnoughToBeUsed) {
    Desktop desktop;
    auto* app = desktop.tree.add_application(5, "org.example.App", "App");
    auto* window = desktop.tree.add_child(app, {.role = "AXWindow", .title = "W", .frame = screen});
    FakeNode* counter =
        desktop.tree.add_child(window, {.role = "AXButton", .title = "", .frame = Rect{50, 50, 20, 20}});
    for (int shown = 1; shown <= 100; ++shown) {
        desktop.clock.advance(1s);
        counter->title = "Item " + std::to_string(shown);
        ASSERT_EQ(desktop.search.find_element(query("AXButton", counter->title, "org.example.App")),
                  (Point{60, 60}));
    }
    // One per second over the last 30 s, and the one just found.
    EXPECT_LE(desktop.search.remembered_places(), 31u);
}

TEST(ElementSearch, DepthAndBudgetBoundTheWalk) {
    struct Case {
        std::string name;
        int levels_above;  // groups between the window and the target
        std::chrono::milliseconds call_cost;
        bool found;
    };
    const Case cases[] = {
        // The application is depth 0 and its window depth 1: 13 groups put the target at depth 15.
        {"depth 15 is searched", 13, 0ms, true},
        {"depth 16 is not", 14, 0ms, false},
        {"slow calls exhaust the budget", 13, 400ms, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Desktop desktop;
        auto* app = desktop.tree.add_application(1, "a", "A");
        auto* window = desktop.tree.add_child(app, {.role = "AXWindow", .title = "W", .frame = screen});
        auto* bottom = desktop.tree.add_chain(window, test.levels_above, screen);
        desktop.tree.add_child(bottom, {.role = "AXButton", .title = "Deep", .frame = Rect{0, 0, 2, 2}});
        desktop.tree.set_call_cost(test.call_cost);
        const auto start = desktop.clock.now();
        EXPECT_EQ(desktop.search.find_element(query("AXButton", "Deep")).has_value(), test.found);
        // The budget is checked at every element: beyond it the search makes at most the calls of one
        // element, after the two that list the applications.
        EXPECT_LE(desktop.clock.now() - start, search_budget + 4 * test.call_cost);
    }
}

TEST(ElementSearch, BudgetIsCheckedBeforeEachApplication) {
    testing::LogCapture log;
    Desktop desktop;
    for (int pid = 1; pid <= 3; ++pid) {
        auto* app = desktop.tree.add_application(pid, "app" + std::to_string(pid), "App");
        desktop.tree.add_chain(app, 2, screen);
    }
    desktop.tree.set_call_cost(1s);
    EXPECT_EQ(desktop.search.find_element(query("AXButton", "Missing")), std::nullopt);
    EXPECT_TRUE(logged(log, "find_element: Overall search timed out after 5s"));
}

TEST(ElementSearch, CancelledSearchStopsAtTheNextElement) {
    Desktop desktop;
    auto* app = desktop.tree.add_application(1, "a", "A");
    auto* window = desktop.tree.add_child(app, {.role = "AXWindow", .title = "W", .frame = screen});
    desktop.tree.add_chain(window, 10, screen);
    std::stop_source cancel;
    cancel.request_stop();
    const auto before = desktop.tree.calls();
    EXPECT_EQ(desktop.search.find_element(query("AXButton", "Missing"), cancel.get_token()), std::nullopt);
    // Only the application list is taken; no element is visited.
    EXPECT_LE(desktop.tree.calls() - before, 2u);
}

TEST(ElementSearch, AnApplicationStartedSinceTheListWasTakenIsSearched) {
    Desktop desktop;
    auto* first = desktop.tree.add_application(1, "org.example.App", "App");
    desktop.tree.add_child(first, {.role = "AXWindow", .title = "W", .frame = Rect{0, 0, 10, 10}});
    EXPECT_EQ(desktop.search.find_element(query("AXButton", "Count")), std::nullopt);
    // A second later the application runs again in a new process, with the button.
    desktop.clock.advance(1s);
    auto* again = desktop.tree.add_application(2, "org.example.App", "App");
    auto* window = desktop.tree.add_child(again, {.role = "AXWindow", .title = "W", .frame = screen});
    desktop.tree.add_child(window, {.role = "AXButton", .title = "Count", .frame = Rect{10, 10, 10, 10}});
    EXPECT_EQ(desktop.search.find_element(query("AXButton", "Count", "org.example.App")), (Point{15, 15}));
}

// An element recorded with its application is that application's: a same-named control of another
// application, at the recorded place or elsewhere, is never taken for it, whether the recorded application
// runs without it or not at all. Of several processes of the recorded application (two instances), the one
// whose control holds the recorded point wins, wherever it comes in the list.
TEST(ElementSearch, KeepsToTheRecordedApplicationAndRanksAcrossItsProcesses) {
    struct App {
        std::int32_t pid;
        std::optional<std::string> id;
        std::optional<Rect> alpha;  // where its "Alpha" button is; none: it has none
    };
    struct Case {
        std::string name;
        std::vector<App> apps;  // in the list's order
        std::optional<std::string> recorded_app;
        std::optional<Point> expected;
    };
    const Rect recorded_place{100, 100, 60, 20};
    const Case cases[] = {
        {"the recorded application gone, another's button at its place",
         {{1, "org.example.Other", recorded_place}},
         "org.example.Gallery",
         std::nullopt},
        {"the recorded application gone, another's button elsewhere",
         {{1, "org.example.Other", Rect{500, 500, 60, 20}}},
         "org.example.Gallery",
         std::nullopt},
        {"the recorded application runs without the button",
         {{1, "org.example.Other", recorded_place}, {2, "org.example.Gallery", std::nullopt}},
         "org.example.Gallery",
         std::nullopt},
        {"an application whose id holds the recorded one is another",
         {{1, "org.example.Gallery.Preview", recorded_place}},
         "org.example.Gallery",
         std::nullopt},
        {"the recorded application's button, another's first in the list",
         {{1, "org.example.Other", recorded_place}, {2, "org.example.Gallery", Rect{300, 300, 60, 20}}},
         "org.example.Gallery",
         Point{330, 310}},
        {"two instances: the second holds the recorded point",
         {{1, "org.example.Gallery", Rect{400, 100, 60, 20}}, {2, "org.example.Gallery", recorded_place}},
         "org.example.Gallery",
         Point{130, 110}},
        {"two instances: the first holds the recorded point",
         {{1, "org.example.Gallery", recorded_place}, {2, "org.example.Gallery", Rect{400, 100, 60, 20}}},
         "org.example.Gallery",
         Point{130, 110}},
        {"two instances, neither holds it: the nearer",
         {{1, "org.example.Gallery", Rect{600, 100, 60, 20}},
          {2, "org.example.Gallery", Rect{200, 100, 60, 20}}},
         "org.example.Gallery",
         Point{230, 110}},
        {"recorded without an application: any application's",
         {{1, "org.example.Other", Rect{500, 500, 60, 20}}},
         std::nullopt,
         Point{530, 510}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Desktop desktop;
        for (const auto& app : test.apps) {
            auto* root = desktop.tree.add_application(app.pid, app.id, "App");
            auto* window = desktop.tree.add_child(root, {.role = "AXWindow", .title = "W", .frame = screen});
            if (app.alpha)
                desktop.tree.add_child(window, {.role = "AXButton", .title = "Alpha", .frame = app.alpha});
        }
        auto wanted = query("AXButton", "Alpha", test.recorded_app);
        wanted.original_x = 110;
        wanted.original_y = 105;
        EXPECT_EQ(desktop.search.find_element(wanted), test.expected);
    }
}

// A place remembered for an element of an application holds it only while that application's process is
// what shows there: once the application is closed and another's same-named control lies at the place, the
// remembered place is not clicked.
TEST(ElementSearch, ARememberedPlaceOfAnotherApplicationIsNotTheElement) {
    Desktop desktop;
    auto* gallery = desktop.tree.add_application(1, "org.example.Gallery", "Gallery");
    auto* window = desktop.tree.add_child(gallery, {.role = "AXWindow", .title = "G", .frame = screen});
    auto* button = desktop.tree.add_child(
        window, {.role = "AXButton", .title = "Delete", .frame = Rect{100, 100, 60, 20}});
    const auto wanted = query("AXButton", "Delete", "org.example.Gallery");
    ASSERT_EQ(desktop.search.find_element(wanted), (Point{130, 110}));

    button->shown = false;
    window->frame.reset();
    auto* other = desktop.tree.add_application(2, "org.example.Other", "Other");
    auto* over = desktop.tree.add_child(other, {.role = "AXWindow", .title = "O", .frame = screen});
    desktop.tree.add_child(over, {.role = "AXButton", .title = "Delete", .frame = Rect{100, 100, 60, 20}});
    desktop.clock.advance(1s);
    EXPECT_EQ(desktop.search.find_element(wanted), std::nullopt);
}

// The search tells the window that shows the element, so that what covers the element is asked of that
// window and not of another window of its application: a control in the application's second window is in
// that window; a menu item of a context menu, which its application lists apart from its windows, is in the
// pop-up. Found again from the remembered place, it is still in its window.
TEST(ElementSearch, TellsTheWindowThatShowsTheElement) {
    Desktop desktop;
    auto* editor = desktop.tree.add_application(5, "org.example.Editor", "Editor");
    auto* main = desktop.tree.add_child(editor, {.role = "AXWindow", .title = "Notes", .frame = screen});
    desktop.tree.add_child(main, {.role = "AXButton", .title = "Open", .frame = Rect{10, 10, 40, 20}});
    auto* find = desktop.tree.add_child(
        editor, {.role = "AXWindow", .title = "Find", .frame = Rect{300, 300, 200, 100}});
    auto* group = desktop.tree.add_child(find, {.role = "AXGroup", .frame = Rect{300, 300, 200, 100}});
    desktop.tree.add_child(group, {.role = "AXButton", .title = "Next", .frame = Rect{310, 310, 40, 20}});
    auto* menu = desktop.tree.add_child(editor, {.role = "AXMenu", .frame = Rect{600, 600, 100, 60}});
    desktop.tree.add_child(menu,
                           {.role = "AXMenuItem", .title = "Select All", .frame = Rect{600, 620, 100, 20}});
    desktop.tree.add_child(main, {.role = "AXButton", .title = "Hidden", .frame = Rect{900, 900, 40, 20}});

    const auto window = [](std::uint64_t id, std::string title, bool popup = false) {
        platform::ScreenWindow seen;
        seen.pid = 5;
        seen.title = std::move(title);
        seen.id = id;
        seen.popup = popup;
        return seen;
    };
    desktop.tree.set_windows({{window(3, "", true), Rect{600, 600, 100, 60}},
                              {window(2, "Find"), Rect{300, 300, 200, 100}},
                              {window(1, "Notes"), screen}});
    struct Case {
        std::string name;
        ElementInfo query;
        std::optional<std::uint64_t> window;
    };
    const Case cases[] = {
        {"a control of the main window", query("AXButton", "Open", "org.example.Editor"), 1},
        {"a control of the second window, below a group", query("AXButton", "Next", "org.example.Editor"), 2},
        {"a context menu's item", query("AXMenuItem", "Select All", "org.example.Editor"), 3},
        {"found again at its remembered place", query("AXButton", "Next", "org.example.Editor"), 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto found = desktop.search.locate_element(test.query);
        ASSERT_TRUE(found);
        ASSERT_TRUE(found->window);
        EXPECT_EQ(found->window->id, test.window);
        EXPECT_EQ(found->window->application, "org.example.Editor");
    }
    // A window that no shown window answers for cannot be told: the element is found without one.
    desktop.tree.set_windows({});
    const auto found = desktop.search.locate_element(query("AXButton", "Hidden", "org.example.Editor"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->point, (Point{920, 910}));
    EXPECT_EQ(found->window, std::nullopt);
}

// A menu item is looked for in the pop-up menus shown before the application's windows, where a context menu
// of a large editor would come only after the whole of its main window (beyond a search's wait); and a menu
// item's name is compared without the blank that a toolkit puts after it for its accelerator, so the item is
// an exact match and not a fuzzy one.
TEST(ElementSearch, FindsAMenuItemInTheShownPopupByItsTrimmedName) {
    struct Case {
        std::string name;
        std::string shown;     // the item's name as its application gives it
        std::string recorded;  // as the macro holds it
    };
    const Case cases[] = {
        {"a trailing blank on the item", "Select All ", "Select All"},
        {"a trailing blank in the macro", "Select All", "Select All "},
        {"both with it", "Select All ", "Select All "},
        {"a macro recorded with the padding before the shortcut", "Select All", "Select All      "},
        {"the item's name with its shortcut after a tab", "Select All\tCtrl+A", "Select All"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::LogCapture log;
        Desktop desktop;
        auto* editor = desktop.tree.add_application(5, "org.example.Editor", "Editor");
        auto* main = desktop.tree.add_child(editor, {.role = "AXWindow", .title = "Notes", .frame = screen});
        for (int index = 0; index < 100; ++index)
            desktop.tree.add_chain(main, 3, screen);
        auto* popup = desktop.tree.add_child(editor, {.role = "AXWindow", .frame = Rect{600, 600, 100, 60}});
        auto* menu = desktop.tree.add_child(popup, {.role = "AXMenu", .frame = Rect{600, 600, 100, 60}});
        desktop.tree.add_child(menu,
                               {.role = "AXMenuItem", .title = "Select", .frame = Rect{600, 600, 100, 20}});
        desktop.tree.add_child(menu,
                               {.role = "AXMenuItem", .title = test.shown, .frame = Rect{600, 620, 100, 20}});
        platform::ScreenWindow shown_popup;
        shown_popup.pid = 5;
        shown_popup.id = 3;
        shown_popup.popup = true;
        desktop.tree.set_windows({{shown_popup, Rect{600, 600, 100, 60}}});
        auto wanted = query("AXMenuItem", test.recorded, "org.example.Editor");
        wanted.original_x = 640;
        wanted.original_y = 625;
        const auto found = desktop.search.locate_element(wanted);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->point, (Point{650, 630}));
        EXPECT_TRUE(found->window && found->window->id == 3);
        EXPECT_LT(desktop.tree.calls(), 50u) << "the main window is not walked";
        EXPECT_FALSE(logged(log, "Exact match failed for '" + test.recorded + "', using fuzzy match on '" +
                                     test.shown + "'"));
    }
}

TEST(ElementSearch, CacheKeyNamesApplicationRoleAndTitle) {
    EXPECT_EQ(element_cache_key(query("AXButton", "Save", "B")), "B:AXButton:Save");
    EXPECT_EQ(element_cache_key(query("AXButton", "Save")), ":AXButton:Save");
    EXPECT_EQ(element_cache_key(query(std::nullopt, std::nullopt)), "::");
}

}  // namespace
}  // namespace pelliquart::automation
