// The AT-SPI backend against real toolkits: the GTK fixture in a process of its own, and a window of this
// test's own process whose main loop runs, as the application's windows do, while lookups come from another
// thread. Needs the session bus of tests/support/run_in_x_session.sh.
#include "platform/x11/atspi_accessibility.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
// After gtest, whose names the X headers' macros (None, Bool) would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "support/accessibility_bus_monitor.h"
#include "support/gtk_fixture_app.h"

namespace pelliquart::platform::x11 {
namespace {

using namespace std::chrono_literals;

struct Seen {
    std::optional<std::string> role;
    std::optional<std::string> title;
    bool operator==(const Seen&) const = default;
};

Seen seen_at(Accessibility& accessibility, Point point) {
    auto element = accessibility.element_at_point(point);
    if (!element) return {};
    return {accessibility.attribute(element, ElementAttribute::Role),
            accessibility.attribute(element, ElementAttribute::Title)};
}

// The fixture's tree reaches the bus a moment after its window shows.
Seen settled_at(Accessibility& accessibility, Point point, const Seen& expected) {
    Seen seen;
    for (int attempt = 0; attempt < 100; ++attempt) {
        seen = seen_at(accessibility, point);
        if (seen == expected) break;
        std::this_thread::sleep_for(50ms);
    }
    return seen;
}

TEST(AtspiAccessibility, ReadsOtherApplicationsAndItsOwnFromAWorkerThread) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), 700, 500);
    gtk_container_add(GTK_CONTAINER(window), gtk_button_new_with_label("Own"));
    gtk_widget_show_all(window);

    testing::FixtureApp fixture;
    auto layout = testing::wait_until_ready(fixture);
    ASSERT_TRUE(layout);
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;

    // Every lookup runs on a worker while this thread runs the main loop that serves the own window.
    auto lookups = std::async(std::launch::async, [&] {
        struct Outcome {
            Seen fixture_button;
            Seen fixture_entry;
            Seen own_button;
            bool fixture_listed = false;
            std::optional<std::string> fixture_id;
            std::optional<Rect> button_frame;
            std::chrono::steady_clock::duration repeated{};
        } outcome;
        outcome.fixture_button = settled_at(accessibility, layout->button, {"AXButton", "Count"});
        outcome.fixture_entry = seen_at(accessibility, layout->entry);
        outcome.own_button = settled_at(accessibility, {720, 510}, {"AXButton", "Own"});
        for (const auto& app : accessibility.applications()) {
            if (app.pid == fixture.pid()) outcome.fixture_listed = true;
        }
        outcome.fixture_id = accessibility.application_id(fixture.pid());
        if (auto element = accessibility.element_at_point(layout->button)) {
            outcome.button_frame = accessibility.frame(element);
        }
        // Answers come back at once rather than each call waiting out its time limit.
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < 20; ++round)
            (void)seen_at(accessibility, {720, 510});
        outcome.repeated = std::chrono::steady_clock::now() - start;
        g_idle_add(
            [](gpointer) -> gboolean {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);
        return outcome;
    });
    gtk_main();
    const auto outcome = lookups.get();
    gtk_widget_destroy(window);

    EXPECT_EQ(outcome.fixture_button, (Seen{"AXButton", "Count"}));
    EXPECT_EQ(outcome.fixture_entry.role, "AXTextField");
    EXPECT_EQ(outcome.own_button, (Seen{"AXButton", "Own"}));
    EXPECT_TRUE(outcome.fixture_listed);
    EXPECT_EQ(outcome.fixture_id, "Pelliquart_gtk_fixture");
    ASSERT_TRUE(outcome.button_frame);
    EXPECT_LE(outcome.button_frame->x, layout->button.x);
    EXPECT_GE(outcome.button_frame->x + outcome.button_frame->width, layout->button.x);
    EXPECT_LT(outcome.repeated, 10s);
}

// The texts of a description, without the element handles that tell two reads of one element apart.
struct Texts {
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> lineage;
    std::optional<std::string> subrole;
    std::optional<std::string> description;
    std::optional<std::string> identifier;
    bool reached_top = false;
    bool operator==(const Texts&) const = default;
};

void PrintTo(const Texts& texts, std::ostream* out) {
    const auto text = [](const std::optional<std::string>& value) {
        return value ? "\"" + *value + "\"" : "-";
    };
    for (const auto& [role, title] : texts.lineage)
        *out << text(role) << "[" << text(title) << "] ";
    *out << "subrole " << text(texts.subrole) << ", description " << text(texts.description)
         << ", identifier " << text(texts.identifier) << (texts.reached_top ? ", reaches the top" : "");
}

// A lookup that got no answer reads as no texts at all, which no case expects.
std::optional<Texts> texts_of(const Lookup<DescribedElement>& lookup) {
    if (!lookup) return Texts{{{"no answer", std::nullopt}}, {}, {}, {}, false};
    const auto& described = *lookup;
    if (!described) return std::nullopt;
    Texts texts{
        {}, described->subrole, described->description, described->identifier, described->reached_top};
    for (const auto& level : described->lineage)
        texts.lineage.emplace_back(level.role, level.title);
    return texts;
}

// The backend reads a description in batches, and reuses what it read on the way down to the point; the texts
// must be those that the one-by-one reads of the same tree give.
TEST(AtspiAccessibility, ADescriptionReadsWhatTheSingleReadsDo) {
    testing::FixtureApp fixture({"--menu", "--disabled-twin"});
    const auto menu = fixture.wait_for("menu ");
    ASSERT_TRUE(menu);
    auto layout = testing::wait_until_ready(fixture);
    ASSERT_TRUE(layout && layout->twin);
    Point edit;
    std::istringstream(menu->substr(5)) >> edit.x >> edit.y;
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    ASSERT_EQ(settled_at(accessibility, layout->button, {"AXButton", "Count"}), (Seen{"AXButton", "Count"}));

    struct Case {
        const char* name;
        Point point;
        int lineage_length;
        bool found;
    };
    const Case cases[] = {
        {"a button", layout->button, 10, true},
        {"a greyed-out button", *layout->twin, 10, true},
        {"a text field, whose role depends on its states", layout->entry, 10, true},
        {"a menu, whose role depends on its parent's", edit, 10, true},
        {"the menu bar beside it", {edit.x + 150, edit.y}, 10, true},
        {"a lineage cut short", layout->button, 2, true},
        {"the element alone", layout->entry, 1, true},
        {"nothing there", {1200, 1000}, 10, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto one_by_one = texts_of(
            accessibility.Accessibility::describe_element_at_point(test.point, test.lineage_length, {}));
        const auto batched =
            texts_of(accessibility.describe_element_at_point(test.point, test.lineage_length, {}));
        EXPECT_EQ(batched, one_by_one);
        EXPECT_EQ(batched.has_value(), test.found);
    }
}

// What the element at a point is, and whose.
struct Owned {
    std::optional<std::string> role;
    std::optional<std::string> title;
    std::optional<std::int32_t> pid;
    bool operator==(const Owned&) const = default;
};

void PrintTo(const Owned& owned, std::ostream* out) {
    *out << owned.role.value_or("-") << "[" << owned.title.value_or("-") << "] of "
         << (owned.pid ? std::to_string(*owned.pid) : std::string("-"));
}

Owned owned_at(Accessibility& accessibility, Point point) {
    auto element = accessibility.element_at_point(point);
    if (!element) return {};
    return {accessibility.attribute(element, ElementAttribute::Role),
            accessibility.attribute(element, ElementAttribute::Title), accessibility.pid(element)};
}

Owned owned_settled_at(Accessibility& accessibility, Point point, const Owned& expected) {
    Owned seen;
    for (int attempt = 0; attempt < 100; ++attempt) {
        seen = owned_at(accessibility, point);
        if (seen == expected) break;
        std::this_thread::sleep_for(50ms);
    }
    return seen;
}

// The GTK 3 fixture and then the GTK 4 one, each at its place once the one before shows, so that the GTK 4
// window lies over the GTK 3 one where they meet.
struct BothToolkits {
    BothToolkits(Point gtk3_at, Point gtk4_at)
        : gtk3(at(gtk3_at)),
          layout3(testing::wait_until_ready(gtk3)),
          gtk4(at(gtk4_at), PELLIQUART_GTK4_FIXTURE),
          layout4(layout3 ? testing::wait_until_ready(gtk4) : std::nullopt) {}
    bool shown() const { return layout3 && layout4; }

    testing::FixtureApp gtk3;
    std::optional<testing::FixtureLayout> layout3;
    testing::FixtureApp gtk4;
    std::optional<testing::FixtureLayout> layout4;

  private:
    static std::vector<std::string> at(Point place) {
        return {"--at", std::to_string(int(place.x)), std::to_string(int(place.y))};
    }
};

void unmap(unsigned long window) {
    ASSERT_EQ(std::system(("xdotool windowunmap --sync " + std::to_string(window)).c_str()), 0);
}

// The element at a point is the one a user sees there: in the window on top in the stacking order, never in a
// covered or unmapped one, named after the button rather than its label, and for GTK 4 (which answers
// positions relative to its window) as for GTK 3. Both windows lie away from the screen's corner, at the same
// place, the GTK 4 one over the GTK 3 one.
TEST(AtspiAccessibility, TheElementAtAPointIsInTheWindowOnTop) {
    BothToolkits both({320, 240}, {320, 240});
    ASSERT_TRUE(both.shown());
    auto& [gtk3, layout3, gtk4, layout4] = both;
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    const Owned gtk4_button{"AXButton", "Count", gtk4.pid()};
    const Owned gtk3_button{"AXButton", "Count", gtk3.pid()};

    // The button, not the label inside it.
    EXPECT_EQ(owned_settled_at(accessibility, layout4->button, gtk4_button), gtk4_button);
    const auto field = owned_at(accessibility, layout4->entry);
    EXPECT_EQ(field.pid, gtk4.pid());
    EXPECT_NE(field.role, "AXButton");
    const auto described = accessibility.describe_element_at_point(layout4->button, 10, {});
    ASSERT_TRUE(described && *described);
    EXPECT_EQ((*described)->lineage.front().role, "AXButton");
    EXPECT_EQ((*described)->lineage.front().title, "Count");
    // Its place on the screen, for the search to click.
    if (auto element = accessibility.element_at_point(layout4->button)) {
        const auto frame = accessibility.frame(element);
        ASSERT_TRUE(frame);
        EXPECT_LE(frame->x, layout4->button.x);
        EXPECT_GE(frame->x + frame->width, layout4->button.x);
        EXPECT_LE(frame->y, layout4->button.y);
        EXPECT_GE(frame->y + frame->height, layout4->button.y);
        EXPECT_EQ(accessibility.on_screen(element), true);
    }
    const auto window = accessibility.window_at_point(layout4->button);
    ASSERT_TRUE(window && *window);
    EXPECT_EQ((*window)->title, "GTK 4 fixture");
    EXPECT_EQ((*window)->pid, gtk4.pid());

    // The GTK 3 window's button lies under the GTK 4 window: nothing of it counts.
    EXPECT_EQ(owned_at(accessibility, layout3->button).pid, gtk4.pid());

    // Uncovered, its button is found; unmapped (minimised), nothing is there.
    unmap(layout4->window);
    EXPECT_EQ(owned_settled_at(accessibility, layout3->button, gtk3_button), gtk3_button);
    std::optional<ElementRef> button3 = accessibility.element_at_point(layout3->button);
    unmap(layout3->window);
    EXPECT_EQ(owned_at(accessibility, layout3->button), Owned{});
    const auto nothing = accessibility.describe_element_at_point(layout3->button, 10, {});
    ASSERT_TRUE(nothing.has_value());
    EXPECT_FALSE(nothing->has_value());
    EXPECT_EQ(accessibility.window_at_point(layout3->button), Lookup<ScreenWindow>(std::nullopt));
    // What the toolkit may still call showing, a user cannot see.
    ASSERT_TRUE(button3 && *button3);
    EXPECT_EQ(accessibility.on_screen(*button3), false);
}

// A shadow border that another client announces on its window with sides of any size, however they read as
// numbers, never spoils the lookups at a point in that window: a border that leaves nothing of the window is
// taken for none. GTK 4 answers positions relative to its window, which the border places on the screen.
TEST(AtspiAccessibility, AWindowsShadowBorderOfAnySizeLeavesTheLookupsInItSound) {
    BothToolkits both({40, 40}, {640, 400});
    ASSERT_TRUE(both.shown());
    auto& [gtk3, layout3, gtk4, layout4] = both;
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);
    struct Case {
        const char* name;
        std::vector<long> sides;  // left, right, top, bottom
    };
    const Case cases[] = {
        {"the largest positive sides", {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff}},
        {"sides that a signed reading makes the most negative",
         {0x80000000L, 0x80000000L, 0x80000000L, 0x80000000L}},
        {"negative sides", {-10, -10, -10, -10}},
    };
    for (const auto& [fixture, layout] : {std::pair{&gtk3, &*layout3}, std::pair{&gtk4, &*layout4}}) {
        const Owned button{"AXButton", "Count", fixture->pid()};
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display.get(), layout->window, DefaultRootWindow(display.get()), 0, 0, &x, &y,
                              &child);
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.name) + " on the window of process " +
                         std::to_string(fixture->pid()));
            XChangeProperty(display.get(), layout->window,
                            XInternAtom(display.get(), "_GTK_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(test.sides.data()),
                            int(test.sides.size()));
            XSync(display.get(), False);
            EXPECT_EQ(owned_settled_at(accessibility, layout->button, button), button);
            const auto window = accessibility.window_at_point(layout->button);
            ASSERT_TRUE(window && *window);
            EXPECT_EQ((*window)->pid, fixture->pid());
            EXPECT_EQ((*window)->origin.x, x);
            EXPECT_EQ((*window)->origin.y, y);
        }
    }
}

// A text view scrolled inside a notebook page is what a click there goes to, not the page that holds it: a
// page answers the hit test for the whole of its area itself.
TEST(AtspiAccessibility, AClickInATextViewOfANotebookPageIsTheTextView) {
    testing::FixtureApp fixture({"--notebook"});
    const auto notes = fixture.wait_for("notes ");
    ASSERT_TRUE(notes);
    Point text;
    std::istringstream(notes->substr(6)) >> text.x >> text.y;
    const auto layout = testing::wait_until_ready(fixture);
    ASSERT_TRUE(layout);
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    ASSERT_EQ(settled_at(accessibility, layout->button, {"AXButton", "Count"}), (Seen{"AXButton", "Count"}));

    const auto described = accessibility.describe_element_at_point(text, 10, {});
    ASSERT_TRUE(described && *described);
    const auto texts = texts_of(described);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->lineage.front().first, "AXTextArea") << ::testing::PrintToString(*texts);
    EXPECT_EQ(seen_at(accessibility, text).role, "AXTextArea");
}

// The Qt fixture's menu title and checkable tool button, centres in screen pixels, as it announces them.
struct QtControls {
    Point file;
    Point pane;
};

std::optional<QtControls> wait_until_qt_ready(testing::FixtureApp& fixture) {
    const auto line = fixture.wait_for("ready ", testing::fixture_start_patience);
    if (!line) return std::nullopt;
    std::istringstream words(line->substr(6));
    unsigned long window = 0;
    Point skipped;
    QtControls controls;
    words >> window;
    for (Point* point : {&skipped, &skipped, &skipped, &skipped, &controls.file, &controls.pane})
        words >> point->x >> point->y;
    if (!words) return std::nullopt;
    return controls;
}

void click(Point point) {
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(int(point.x)) + " " +
                           std::to_string(int(point.y)) + " click 1")
                              .c_str()),
              0);
}

// The changes the watch tells over `span`, each answered as soon as it is told.
std::vector<PopupChange> changes_over(PopupWatcher& watcher, std::chrono::milliseconds span) {
    std::vector<PopupChange> changes;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& change : watcher.next_changes(100ms, {}))
            changes.push_back(change);
    }
    return changes;
}

// The calls of kind `kind` (and, for a Properties.Get, of property `property`) that went into process `pid`.
int calls_into(testing::AccessibilityBusMonitor& monitor, pid_t pid, const std::string& kind,
               const std::string& property = {}) {
    int count = 0;
    // The monitor reads the bus on a thread of its own: a call answered may not have reached it yet.
    EXPECT_TRUE(monitor.settle()) << "the monitor did not catch up with the bus";
    for (const auto& seen : monitor.take()) {
        if (seen.kind == kind && seen.property == property && monitor.process_of(seen.destination) == pid)
            ++count;
    }
    return count;
}

// The Qt fixture with a pop-up watch of a backend of its own listening, and the bus's calls followed.
struct WatchedQt {
    testing::FixtureApp fixture{{}, PELLIQUART_QT5_FIXTURE};
    std::optional<QtControls> controls = wait_until_qt_ready(fixture);
    std::expected<std::unique_ptr<Accessibility>, std::string> opened = open_atspi_accessibility();
    testing::AccessibilityBusMonitor monitor;
    std::unique_ptr<PopupWatcher> watcher = opened ? (*opened)->watch_popups() : nullptr;

    bool ready() {
        if (!controls || !monitor.monitoring() || !watcher) return false;
        (void)changes_over(*watcher, 200ms);  // listening before anything opens
        return true;
    }
};

// A Qt menu that pops up is read once, in its own window: of the elements its items' names climb through,
// only the items themselves are asked for a description, and the bus's word that the menu shows (as a
// pop-over would) costs no wait and no second look.
TEST(AtspiAccessibility, AQtMenuIsReadAskingOnlyItsItemsForTheirDescriptions) {
    WatchedQt qt;
    ASSERT_TRUE(qt.ready());
    auto& [fixture, controls, opened, monitor, watcher] = qt;

    click(controls->file);
    ASSERT_TRUE(fixture.wait_for("item "));
    int menus_read = 0;
    int unread = 0;
    for (const auto& change : changes_over(*watcher, 500ms)) {
        if (!change.shown) continue;
        (void)monitor.take();
        const auto shown = watcher->read(change.popup, 10, {});
        if (!shown || shown->items.empty()) {
            ++unread;
            EXPECT_LE(calls_into(monitor, fixture.pid(), "GetExtents"), 1)
                << "the menu told shown on the bus";
            continue;
        }
        ++menus_read;
        EXPECT_EQ(calls_into(monitor, fixture.pid(), "Properties.Get", "Description"),
                  int(shown->items.size()))
            << "only the items are described";
    }
    EXPECT_EQ(menus_read, 1);
    EXPECT_EQ(unread, 1) << "the bus tells the menu shown too";
}

// A side pane opened again shows the same elements: the watch knows their roles from the first time and asks
// the application nothing for them.
TEST(AtspiAccessibility, AQtPaneOpenedAgainCostsTheWatchNoRoleRead) {
    WatchedQt qt;
    ASSERT_TRUE(qt.ready());
    auto& [fixture, controls, opened, monitor, watcher] = qt;

    struct Case {
        const char* step;
        const char* reaction;
        bool roles_asked;
    };
    const Case cases[] = {
        {"first opening", "pane 1", true},
        {"closing", "pane 0", false},
        {"second opening", "pane 1", false},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.step);
        (void)monitor.take();
        click(controls->pane);
        ASSERT_EQ(fixture.wait_for("pane "), step.reaction);
        (void)changes_over(*watcher, 500ms);
        EXPECT_EQ(calls_into(monitor, fixture.pid(), "GetRole") > 0, step.roles_asked);
    }
}

// A click where the last one went asks that window and every element the last descent passed in its first
// round, beside the list of applications: read level by level, each level would cost a round trip of its
// own. The fixture is stopped for the second description, so only what the first round asks reaches it.
TEST(AtspiAccessibility, AClickWhereTheLastWentAsksItsWholePathInTheFirstRound) {
    testing::FixtureApp fixture;
    auto layout = testing::wait_until_ready(fixture);
    ASSERT_TRUE(layout);
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    ASSERT_EQ(settled_at(accessibility, layout->button, {"AXButton", "Count"}), (Seen{"AXButton", "Count"}));
    testing::AccessibilityBusMonitor monitor;
    ASSERT_TRUE(monitor.monitoring());

    ASSERT_TRUE(accessibility.describe_element_at_point(layout->button, 10, {}));
    std::this_thread::sleep_for(200ms);  // the monitor sees the last calls a moment later
    const int levels = calls_into(monitor, fixture.pid(), "GetAccessibleAtPoint");
    ASSERT_GT(levels, 1) << "the button lies below its window";

    ASSERT_EQ(kill(fixture.pid(), SIGSTOP), 0);
    const auto stopped = accessibility.describe_element_at_point(layout->button, 10, {});
    kill(fixture.pid(), SIGCONT);
    EXPECT_FALSE(stopped && *stopped) << "a stopped application describes nothing";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls_into(monitor, fixture.pid(), "GetAccessibleAtPoint"), levels);
}

}  // namespace
}  // namespace pelliquart::platform::x11
