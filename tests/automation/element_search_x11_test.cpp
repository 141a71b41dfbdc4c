// The element search over the real accessibility bus, under a real window manager (Openbox), in GTK fixture
// applications: which application's control it takes, which instance's, which window it says shows the
// control, and a context menu's item. Needs the X server and session bus of
// tests/support/run_in_x_session.sh. GoogleTest comes before the X headers, whose macros it cannot live with.
#include <gtest/gtest.h>

#include "automation/element_search.h"
#include "automation/smart_actions.h"
#include "platform/clock.h"
#include "platform/x11/atspi_accessibility.h"
#include "support/gtk_fixture_app.h"
#include "support/window_manager.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;

// The application id of the fixture, as its windows' class gives it, and of the fixture run as another
// application: the toolkit gives every window of an application the same class.
constexpr const char* fixture_application = "Pelliquart_gtk_fixture";
constexpr const char* other_application = "Other_fixture";

ElementInfo query(std::string role, std::string title, std::string application, platform::Point recorded) {
    ElementInfo element;
    element.role = std::move(role);
    element.title = std::move(title);
    element.app_bundle_id = std::move(application);
    element.original_x = recorded.x;
    element.original_y = recorded.y;
    return element;
}

// The user: xdotool, an X client of its own.
void user(const std::string& actions) {
    ASSERT_EQ(std::system(("xdotool " + actions).c_str()), 0) << actions;
}

class ElementSearchX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(start_window_manager(display, manager));
        auto opened = platform::x11::open_atspi_accessibility();
        ASSERT_TRUE(opened) << opened.error();
        accessibility = std::move(*opened);
    }
    void TearDown() override {
        manager.reset();
        if (display) XCloseDisplay(display);
    }

    // A fixture window framed by the window manager at (`x`, `y`), started with `options` besides;
    // `announced`, where given, takes the line that the fixture prints before it is ready that begins with
    // it.
    std::optional<FixtureLayout> start(std::optional<FixtureApp>& app, int x, int y,
                                       std::vector<std::string> options = {},
                                       std::optional<std::string>* announced = nullptr,
                                       const std::string& line_start = {}) {
        options.insert(options.end(), {"--at", std::to_string(x), std::to_string(y)});
        app.emplace(std::move(options));
        if (announced) *announced = app->wait_for(line_start);
        auto layout = wait_until_ready(*app);
        if (!layout || !framed(display, layout->window)) return std::nullopt;
        return layout;
    }

    // A fresh search (nothing remembered) for `element`, tried until the application's tree is on the bus:
    // it reaches the bus a moment after its window shows.
    std::optional<automation::FoundElement> locate(const ElementInfo& element,
                                                   std::chrono::milliseconds patience = 3000ms) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            automation::ElementSearch search(*accessibility, clock, getpid());
            auto found = search.locate_element(element);
            if (found || std::chrono::steady_clock::now() >= deadline) return found;
            std::this_thread::sleep_for(100ms);
        }
    }

    Display* display = nullptr;
    std::optional<WindowManager> manager;
    std::shared_ptr<platform::Accessibility> accessibility;
    platform::SteadyClock clock;
};

// With the recorded application closed and another application's window with a same-named button at its
// place (and another elsewhere), nothing is found: the other application's button is never the recorded one.
// Recorded in that other application, its button at the recorded place is found.
TEST_F(ElementSearchX11, AnotherApplicationsSameNamedControlIsNeverTheRecordedOne) {
    std::optional<FixtureApp> at_place;
    std::optional<FixtureApp> elsewhere;
    const auto layout = start(at_place, 300, 250, {"--application", "other_fixture"});
    ASSERT_TRUE(layout);
    ASSERT_TRUE(start(elsewhere, 300, 600, {"--application", "other_fixture"}));
    ASSERT_EQ(accessibility->application_id(at_place->pid()), other_application);

    const auto own = locate(query("AXButton", "Count", other_application, layout->button));
    ASSERT_TRUE(own) << "the other application's tree is on the bus";
    EXPECT_EQ(own->point.x, layout->button.x);

    const auto recorded = locate(query("AXButton", "Count", fixture_application, layout->button), 500ms);
    EXPECT_EQ(recorded, std::nullopt);
}

// Of two instances of the recorded application, the one whose button holds the recorded point is found,
// with its own window, whichever of them is first on the bus.
TEST_F(ElementSearchX11, OfTwoInstancesTheOneHoldingTheRecordedPointWins) {
    std::optional<FixtureApp> first;
    std::optional<FixtureApp> second;
    const auto first_layout = start(first, 100, 250);
    ASSERT_TRUE(first_layout);
    const auto second_layout = start(second, 600, 250);
    ASSERT_TRUE(second_layout);
    struct Case {
        const char* name;
        const FixtureLayout& holder;
        pid_t pid;
    };
    const Case cases[] = {{"the second instance holds it", *second_layout, second->pid()},
                          {"the first instance holds it", *first_layout, first->pid()}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A few pixels off the centre, as a click is.
        const platform::Point recorded{test.holder.button.x + 3, test.holder.button.y - 2};
        const auto found = locate(query("AXButton", "Count", fixture_application, recorded));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->point.x, test.holder.button.x);
        ASSERT_TRUE(found->window);
        EXPECT_EQ(found->window->id, test.holder.window);
        EXPECT_EQ(found->window->pid, test.pid);
    }
}

// The search tells which top-level window shows the control it found: the application's second window for
// its button there, the main window for the main window's button, never the other.
TEST_F(ElementSearchX11, TheFoundControlsOwnWindowIsTold) {
    std::optional<FixtureApp> app;
    std::optional<std::string> second;
    const auto layout = start(app, 100, 250, {"--second-window"}, &second, "second ");
    ASSERT_TRUE(layout);
    ASSERT_TRUE(second);
    unsigned long second_window = 0;
    platform::Point next;
    ASSERT_EQ(std::sscanf(second->c_str(), "second %lu %lf %lf", &second_window, &next.x, &next.y), 3);
    ASSERT_TRUE(framed(display, second_window));
    struct Case {
        const char* name;
        const char* title;
        platform::Point at;
        unsigned long window;
        const char* window_title;
    };
    const Case cases[] = {
        {"a button of the second window", "Next", next, second_window, "Find"},
        {"a button of the main window", "Count", layout->button, layout->window, "Input fixture"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto found = locate(query("AXButton", test.title, fixture_application, test.at));
        ASSERT_TRUE(found);
        ASSERT_TRUE(found->window);
        EXPECT_EQ(found->window->id, test.window);
        EXPECT_EQ(found->window->title, test.window_title);
        EXPECT_EQ(found->window->pid, app->pid());
        EXPECT_EQ(found->window->application, fixture_application);
        EXPECT_FALSE(found->window->popup);
    }
}

// A context menu's item is found by its name in the menu shown, within one attempt's wait, in the pop-up
// that takes input at its place.
TEST_F(ElementSearchX11, AContextMenusItemIsFoundByNameInTheShownMenu) {
    std::optional<FixtureApp> app;
    std::optional<std::string> notes_line;
    ASSERT_TRUE(start(app, 100, 100, {"--notebook"}, &notes_line, "notes "));
    ASSERT_TRUE(notes_line);
    platform::Point notes;
    ASSERT_EQ(std::sscanf(notes_line->c_str(), "notes %lf %lf", &notes.x, &notes.y), 2);
    // The text view's tree is on the bus before the menu is asked for.
    ASSERT_TRUE(locate(query("AXButton", "Count", fixture_application, {})));

    user("mousemove " + std::to_string(int(notes.x)) + " " + std::to_string(int(notes.y)) + " click 3");
    std::optional<platform::ScreenWindow> menu;
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         !menu && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
        const auto below = accessibility->window_taking_point({notes.x + 20, notes.y + 20});
        if (below && below->popup) menu = below;
    }
    ASSERT_TRUE(menu) << "the context menu pops up";

    const auto start_time = std::chrono::steady_clock::now();
    const auto found = locate(query("AXMenuItem", "Select All", fixture_application, {}), 0ms);
    const auto took = std::chrono::steady_clock::now() - start_time;
    ASSERT_TRUE(found);
    EXPECT_LT(took, automation::search_answer_wait);
    ASSERT_TRUE(found->window);
    EXPECT_TRUE(found->window->popup);
    EXPECT_EQ(found->window->id, menu->id);
    const auto taking = accessibility->window_taking_point(found->point);
    ASSERT_TRUE(taking);
    EXPECT_EQ(taking->id, found->window->id);
    user("key Escape");
}

}  // namespace
}  // namespace pelliquart::testing
