// Playback under a real window manager (Openbox), with the X11 platform and the accessibility backend, into
// GTK fixture windows that other windows cover: another application's, and one that stands for ours (a
// fixture process whose id the engine is given as its own). Needs the X server and session bus of
// tests/support/run_in_x_session.sh. GoogleTest comes before the X headers, whose macros it cannot live
// with.
#include <gtest/gtest.h>

#include "automation/manager.h"
#include "automation/playback.h"
#include "automation/recording_commands.h"
#include "platform/clock.h"
#include "platform/x11/atspi_accessibility.h"
#include "platform/x11/x11_platform.h"
#include "support/gtk_fixture_app.h"
#include "support/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* fixture_application = "Pelliquart_gtk_fixture";

MacroEvent click_in(platform::Point at, const WindowInfo& window) {
    MacroEvent event;
    event.type = 1;
    event.x = at.x;
    event.y = at.y;
    event.click_type = "left";
    event.click_count = 1;
    event.window = window;
    return event;
}
MacroEvent release_at(double time, platform::Point at) {
    MacroEvent event;
    event.time = time;
    event.type = 2;
    event.x = at.x;
    event.y = at.y;
    return event;
}
MacroEvent key(double time, std::uint32_t code, Json flags = nullptr) {
    MacroEvent event;
    event.time = time;
    event.type = 10;
    event.key_code = code;
    event.flags = std::move(flags);
    return event;
}
// "Hi", typed.
std::vector<MacroEvent> typing_hi(double from) {
    return {key(from, 0x04, Json::array({"shift"})), key(from + 0.05, 0x22)};
}

class WindowFocusX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(start_window_manager(display, manager));
        auto opened = platform::x11::open_x11_platform();
        ASSERT_TRUE(opened) << opened.error();
        platform = std::move(*opened);
        auto accessible = platform::x11::open_atspi_accessibility();
        ASSERT_TRUE(accessible) << accessible.error();
        accessibility = std::move(*accessible);
    }
    void TearDown() override {
        manager.reset();
        if (display) XCloseDisplay(display);
    }

    // A fixture window framed by the window manager at (`x`, `y`), titled `title`.
    std::optional<FixtureLayout> start(std::optional<FixtureApp>& app, int x, int y,
                                       const std::string& title) {
        app.emplace(std::vector<std::string>{"--at", std::to_string(x), std::to_string(y), "--title", title});
        auto layout = wait_until_ready(*app);
        if (!layout || !framed(display, layout->window)) return std::nullopt;
        return layout;
    }

    // The recorded window: the fixture's as it stands now.
    WindowInfo window_of(const FixtureLayout& layout, const std::string& title) {
        const auto at = framed(display, layout.window);
        if (!at) return {};
        return {fixture_application, title, double(at->client.x), double(at->client.y)};
    }

    // Plays `events` with `own_pid` taken for this application's process: the result's text, or the error.
    // `before_press`, when given, runs once a click was placed, just before its press is posted.
    std::string play(std::vector<MacroEvent> events, std::int32_t own_pid,
                     std::function<void()> before_press = {}) {
        auto clock = std::make_shared<platform::SteadyClock>();
        auto steps = automation::smart_steps(accessibility, clock, own_pid);
        if (before_press) {
            steps.click = [placed = steps.click, before_press](const MacroEvent& event,
                                                               automation::PlaybackControl& control) {
                auto place = placed(event, control);
                before_press();
                return place;
            };
        }
        automation::Manager engine(
            automation::EngineServices{platform, clock, steps.click, steps.typing, steps.scroll, steps.naming}, nullptr);
        if (auto ready = engine.initialize_engine(); !ready) return ready.error();
        auto played = automation::play_events(engine, std::move(events));
        return played ? played->message : played.error();
    }

    // Asks the window manager to keep the window above every other, as a user's "always on top".
    void keep_above(unsigned long window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // add
        event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
        event.xclient.data.l[3] = 2;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
    }

    // Whether `holds` comes true within 3 s.
    static bool wait_until(const std::function<bool()>& holds) {
        for (int round = 0; round < 150; ++round) {
            if (holds()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return holds();
    }

    // The GTK 4 fixture's second window ("GTK 4 fixture 2"), once it shows.
    std::optional<unsigned long> second_window_of(const FixtureApp& app) {
        std::optional<unsigned long> found;
        wait_until([&] {
            for (const auto& window : accessibility->mapped_windows()) {
                if (window.pid == app.pid() && window.title == "GTK 4 fixture 2") found = window.id;
            }
            return found.has_value();
        });
        return found;
    }

    // Moves a client window, as its user would drag it, and brings it to the top.
    void move_to_top(unsigned long window, int x, int y) {
        XMoveWindow(display, window, x, y);
        XSync(display, False);
        platform::ScreenWindow shown;
        shown.id = window;
        accessibility->raise_window(shown);
    }

    std::optional<std::int32_t> pid_on_top_at(platform::Point point) {
        const auto top = accessibility->window_taking_point(point);
        return top ? top->pid : std::nullopt;
    }

    Display* display = nullptr;
    std::optional<WindowManager> manager;
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<platform::Accessibility> accessibility;
};

// A found window that another window covers, another application's or ours, is brought forward: the click
// and the typing after it go into it, and nothing into the window that covered it.
TEST_F(WindowFocusX11, ACoveredWindowIsBroughtForwardAndGetsTheClickAndTheTyping) {
    struct Case {
        const char* name;
        const char* cover_title;
        bool ours;
    };
    const Case cases[] = {{"another application's window", "Viewer", false},
                          {"our window", "Pelliquart", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<FixtureApp> target;
        std::optional<FixtureApp> cover;
        const auto layout = start(target, 300, 250, "Input fixture");
        ASSERT_TRUE(layout);
        ASSERT_TRUE(start(cover, 300, 250, test.cover_title));
        ASSERT_EQ(pid_on_top_at(layout->entry), cover->pid()) << "the other window covers the field";

        std::vector<MacroEvent> events = {click_in(layout->entry, window_of(*layout, "Input fixture")),
                                          release_at(0.05, layout->entry)};
        for (auto& typed : typing_hi(0.3))
            events.push_back(std::move(typed));
        EXPECT_EQ(play(events, test.ours ? cover->pid() : getpid()), "Playing back 4 events");
        EXPECT_EQ(target->wait_for("text Hi"), "text Hi");
        EXPECT_EQ(cover->wait_for("text ", 300ms), std::nullopt);
    }
}

// A found window that cannot be brought forward (the window over it is kept above every other) takes no
// click, nor does the window over it: the result names that window. The keys after that click are not
// posted: neither into the covered window, which the window manager may have given the focus, nor into the
// window over it.
TEST_F(WindowFocusX11, ACoveredWindowThatCannotComeForwardIsToldAndNothingIsPosted) {
    std::optional<FixtureApp> target;
    std::optional<FixtureApp> cover;
    const auto layout = start(target, 300, 250, "Input fixture");
    ASSERT_TRUE(layout);
    const auto cover_layout = start(cover, 300, 250, "Viewer");
    ASSERT_TRUE(cover_layout);
    keep_above(cover_layout->window);
    ASSERT_EQ(pid_on_top_at(layout->button), cover->pid());

    EXPECT_EQ(play({click_in(layout->button, window_of(*layout, "Input fixture"))}, getpid()),
              "Playing back 1 events; 1 click did not play: 'Input fixture' is covered by 'Viewer'");
    EXPECT_EQ(target->wait_for("clicks ", 300ms), std::nullopt);
    EXPECT_EQ(cover->wait_for("clicks ", 300ms), std::nullopt);

    std::vector<MacroEvent> events = {click_in(layout->entry, window_of(*layout, "Input fixture")),
                                      release_at(0.05, layout->entry)};
    for (auto& typed : typing_hi(0.3))
        events.push_back(std::move(typed));
    EXPECT_EQ(
        play(events, getpid()),
        "Playing back 4 events; 1 click and 2 keys did not play: 'Input fixture' is covered by 'Viewer', "
        "typing not played: its click did not play");
    EXPECT_EQ(target->wait_for("text ", 300ms), std::nullopt);
    EXPECT_EQ(cover->wait_for("text ", 300ms), std::nullopt);
}

// A window mapped over the place after the click was placed there, just before its press (a tool tip, a
// notification of another client), is seen at the press: nothing is sent, neither into it (wrong target) nor
// into the click's window beneath, and the click is counted as not played.
TEST_F(WindowFocusX11, AWindowMappedOverThePlaceBeforeThePressGetsNothingAndTheClickIsCounted) {
    std::optional<FixtureApp> target;
    const auto layout = start(target, 300, 250, "Input fixture");
    ASSERT_TRUE(layout);
    Window cover = 0;
    const auto map_cover = [&] {
        // Placed past the window manager, at once and exactly over the place, as a tool tip is.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        cover = XCreateWindow(display, DefaultRootWindow(display), int(layout->button.x) - 40,
                              int(layout->button.y) - 20, 80, 40, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &attributes);
        const std::string title = "Tooltip";
        XChangeProperty(display, cover, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        XSelectInput(display, cover, ButtonPressMask | ButtonReleaseMask);
        XMapRaised(display, cover);
        XSync(display, False);
    };
    const std::vector<MacroEvent> events = {click_in(layout->button, window_of(*layout, "Input fixture")),
                                            release_at(0.05, layout->button)};
    EXPECT_EQ(
        play(events, getpid(), map_cover),
        "Playing back 2 events; 1 click did not play: 'Input fixture' was covered by 'Tooltip' as it was "
        "pressed");
    EXPECT_EQ(target->wait_for("clicks ", 300ms), std::nullopt);

    std::vector<int> took;
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.xany.window == cover) took.push_back(event.type);
    }
    EXPECT_EQ(took, std::vector<int>{});
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int inside_x = 0;
    int inside_y = 0;
    unsigned int buttons = 0;
    ASSERT_TRUE(XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &inside_x,
                              &inside_y, &buttons));
    EXPECT_EQ(buttons & (Button1Mask | Button2Mask | Button3Mask), 0u) << "no button left down";
    XDestroyWindow(display, cover);
    XSync(display, False);
}

// Keys are never typed into our own window: with it focused and no click before them to follow, they are
// counted as not played. A click whose window is closed is not found, though ours lies at its place, and
// ours takes no click.
TEST_F(WindowFocusX11, OurWindowTakesNeitherTypingNorTheClickOfAClosedWindow) {
    std::optional<FixtureApp> ours;
    const auto layout = start(ours, 300, 250, "Pelliquart");
    ASSERT_TRUE(layout);
    const auto focus = accessibility->keyboard_focus_window();
    ASSERT_TRUE(focus && focus->pid == ours->pid()) << "a new window takes the keyboard focus";

    EXPECT_EQ(
        play(typing_hi(0), ours->pid()),
        "Playing back 2 events; 2 keys did not play: typing not played: Pelliquart had the keyboard focus");
    EXPECT_EQ(ours->wait_for("text ", 300ms), std::nullopt);

    WindowInfo closed = window_of(*layout, "Closed window");
    EXPECT_EQ(play({click_in(layout->button, closed)}, ours->pid()),
              "Playing back 1 events; 1 click did not play: 'Closed window' is not open");
    EXPECT_EQ(ours->wait_for("clicks ", 300ms), std::nullopt);
}

// A click recorded in a dialog is not played into the main window of its application, whose windows all
// have one class, once the dialog is closed: neither at the place inside the main window where it was in the
// dialog, nor at its recorded place, where the dialog lay over the main window's button (wrong target: the
// main window). It is counted as not played.
TEST_F(WindowFocusX11, ADialogsClickIsNotPlayedIntoTheMainWindow) {
    std::optional<FixtureApp> main;
    const auto layout = start(main, 300, 250, "Input fixture");
    ASSERT_TRUE(layout);
    const auto at = framed(display, layout->window);
    ASSERT_TRUE(at);
    struct Case {
        const char* name;
        platform::Point dialog_at;
    };
    const Case cases[] = {
        {"the dialog elsewhere on the screen", {900, 600}},
        {"the dialog over the main window's button", {layout->button.x - 60, layout->button.y - 40}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const WindowInfo dialog{fixture_application,
                                "Preferences",
                                test.dialog_at.x,
                                test.dialog_at.y,
                                "Pelliquart_gtk_fixture",
                                "dialog",
                                true,
                                std::nullopt};
        // At the place inside the dialog where the main window's button is inside the main window, or at
        // the button itself.
        const platform::Point recorded = test.dialog_at.x == 900
                                             ? platform::Point{900 + layout->button.x - at->client.x,
                                                               600 + layout->button.y - at->client.y}
                                             : layout->button;
        EXPECT_EQ(play({click_in(recorded, dialog), release_at(0.05, recorded)}, getpid()),
                  "Playing back 2 events; 1 click did not play: 'Preferences' is not open");
        EXPECT_EQ(main->wait_for("clicks ", 300ms), std::nullopt);
    }

    // The main window itself, retitled, is still found as the main window it was.
    const WindowInfo renamed{fixture_application,
                             "Untitled - Editor",
                             double(at->client.x),
                             double(at->client.y),
                             "Pelliquart_gtk_fixture",
                             "normal",
                             false,
                             std::nullopt};
    EXPECT_EQ(play({click_in(layout->button, renamed)}, getpid()), "Playing back 1 events");
    EXPECT_EQ(main->wait_for("clicks "), "clicks 1");
}

// A click whose window is closed is not posted at its recorded place, where another application's window
// now lies (wrong target: that window), and is counted as not played.
TEST_F(WindowFocusX11, AClosedWindowsClickDoesNotReachTheWindowNowAtItsPlace) {
    std::optional<FixtureApp> other;
    const auto layout = start(other, 300, 250, "Viewer");
    ASSERT_TRUE(layout);
    WindowInfo closed = window_of(*layout, "Closed window");
    EXPECT_EQ(play({click_in(layout->button, closed), release_at(0.05, layout->button)}, getpid()),
              "Playing back 2 events; 1 click did not play: 'Closed window' is not open");
    EXPECT_EQ(other->wait_for("clicks ", 300ms), std::nullopt);
}

// A control found by the search takes its click only in its own window. Another window of its own process
// over it (wrong target: that second window) is a cover: the control's window is brought forward and
// clicked. For a macro without window records, another application's window over the control (wrong
// target) does not take the click: the control's window is brought forward and clicked, or the click is
// withheld and names the cover.
TEST_F(WindowFocusX11, AFoundControlIsClickedOnlyInItsOwnWindow) {
    // A click on a fixture's "Count" button at `at` in the application `application`, recorded in `window`
    // (none for a macro that kept no windows), and its release.
    const auto count_click = [](platform::Point at, std::optional<std::string> application,
                                std::optional<WindowInfo> window) {
        MacroEvent event = click_in(at, window.value_or(WindowInfo{}));
        if (!window) event.window.reset();
        ElementInfo count;
        count.role = "AXButton";
        count.title = "Count";
        count.app_bundle_id = std::move(application);
        count.original_x = at.x;
        count.original_y = at.y;
        event.element = count;
        return std::vector<MacroEvent>{event, release_at(0.05, at)};
    };
    {
        SCOPED_TRACE("its application's second window over it");
        std::optional<FixtureApp> target;
        target.emplace(std::vector<std::string>{"--at", "300", "250", "--second-window"},
                       PELLIQUART_GTK4_FIXTURE);
        const auto layout = wait_until_ready(*target);
        ASSERT_TRUE(layout && framed(display, layout->window));
        const auto second = second_window_of(*target);
        ASSERT_TRUE(second);
        move_to_top(*second, int(layout->button.x) - 60, int(layout->button.y) - 40);
        ASSERT_TRUE(wait_until([&] {
            const auto top = accessibility->window_taking_point(layout->button);
            return top && top->id == *second;
        })) << "the second window lies over the button";
        // Recorded where its drawn area began, past the border the toolkit draws around it.
        std::optional<platform::Point> origin;
        for (const auto& shown : accessibility->mapped_windows()) {
            if (shown.id == layout->window) origin = shown.origin;
        }
        ASSERT_TRUE(origin);
        const WindowInfo main{accessibility->application_id(target->pid()), "GTK 4 fixture", origin->x,
                              origin->y};
        EXPECT_EQ(play(count_click(layout->button, main.app_id, main), getpid()), "Playing back 2 events");
        EXPECT_EQ(target->wait_for("clicks "), "clicks 1");
    }
    {
        SCOPED_TRACE("another application's window over it, no window recorded");
        std::optional<FixtureApp> target;
        const auto layout = start(target, 300, 250, "Input fixture");
        ASSERT_TRUE(layout);
        std::optional<FixtureApp> cover;
        cover.emplace(std::vector<std::string>{"--at", "300", "250"}, PELLIQUART_GTK4_FIXTURE);
        const auto cover_layout = wait_until_ready(*cover);
        ASSERT_TRUE(cover_layout && framed(display, cover_layout->window));
        move_to_top(cover_layout->window, int(layout->button.x) - 60, int(layout->button.y) - 40);
        ASSERT_TRUE(wait_until([&] { return pid_on_top_at(layout->button) == cover->pid(); }))
            << "the other application's window covers the button";
        const auto played =
            play(count_click(layout->button, accessibility->application_id(target->pid()), std::nullopt),
                 getpid());
        if (played == "Playing back 2 events") {
            EXPECT_EQ(target->wait_for("clicks "), "clicks 1");
        } else {
            EXPECT_EQ(played,
                      "Playing back 2 events; 1 click did not play: 'Count' is covered by 'GTK 4 fixture'");
            EXPECT_EQ(target->wait_for("clicks ", 300ms), std::nullopt);
        }
        EXPECT_EQ(cover->wait_for("clicks ", 300ms), std::nullopt);
    }
}

}  // namespace
}  // namespace pelliquart::testing
