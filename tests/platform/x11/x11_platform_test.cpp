// The X11 platform against a real X server and session bus: input synthesised through the layer is captured
// through it in macOS form, reaches a GTK application, and the application's own input is left out of
// captures. GoogleTest comes before the X headers, whose macros (None, Bool, ...) it cannot live with.
#include <gtest/gtest.h>

#include "platform/input_stop.h"
#include "platform/x11/x11_platform.h"
#include "support/fake_bus_service.h"
#include "support/gtk_fixture_app.h"
#include "support/temporary_directory.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pelliquart::platform {
namespace {

using testing::FakeBusService;
using testing::screen_saver_interface;

using namespace std::chrono_literals;
using T = EventType;

// Upper bound for anything the X server or a child has to do; only a broken setup ever waits this long.
constexpr auto patience = 10s;

std::unique_ptr<Platform> open_platform() {
    auto platform = x11::open_x11_platform();
    EXPECT_TRUE(platform.has_value()) << platform.error();
    return platform ? std::move(*platform) : nullptr;
}

// Dispatches until `count` events arrived or `patience` ran out; answers what arrived.
std::vector<CapturedEvent> collect(InputCapture& capture, std::size_t count) {
    std::vector<CapturedEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
        auto delivered = capture.dispatch(10ms, [&](const CapturedEvent& event) { events.push_back(event); });
        EXPECT_TRUE(delivered.has_value()) << delivered.error();
        if (!delivered) break;
    }
    return events;
}

CapturedEvent event(T type, Point at, std::uint16_t key_code = 0, std::uint64_t mask = 0,
                    std::uint32_t button = 0, std::int64_t clicks = 0, std::int32_t dy = 0,
                    std::int32_t dx = 0) {
    return {type, at, key_code, mask, button, clicks, dy, dx};
}

std::string describe(const CapturedEvent& e) {
    std::ostringstream text;
    text << "type " << int(e.type) << " at " << e.location.x << "," << e.location.y << " key " << e.key_code
         << " flags 0x" << std::hex << e.flags << std::dec << " button " << e.button << " clicks "
         << e.click_state << " scroll " << e.scroll_dy << "," << e.scroll_dx;
    return text.str();
}

void expect_events(const std::vector<CapturedEvent>& actual, const std::vector<CapturedEvent>& expected) {
    std::string listing;
    for (const auto& event : actual)
        listing += describe(event) + "\n";
    ASSERT_EQ(actual.size(), expected.size()) << listing;
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(describe(actual[index]), describe(expected[index])) << "event " << index;
    }
}

TEST(X11Platform, InputFromAnotherSourceIsCapturedInMacForm) {
    auto observer = open_platform();
    auto other = open_platform();
    ASSERT_TRUE(observer && other);
    auto capture = observer->open_capture();
    ASSERT_TRUE(capture.has_value()) << capture.error();
    auto source = other->create_event_source();
    ASSERT_TRUE(source.has_value()) << source.error();
    EventSource& post = **source;

    const Point a{100, 200};
    const Point b{300, 400};
    const Point c{500, 400};
    std::vector<CapturedEvent> expected;
    ASSERT_TRUE(post.post_mouse(T::MouseMoved, a, 0));
    expected.push_back(event(T::MouseMoved, a));
    for (std::int64_t click = 1; click <= 2; ++click) {
        ASSERT_TRUE(post.post_mouse(T::LeftMouseDown, b, 0));
        ASSERT_TRUE(post.post_mouse(T::LeftMouseUp, b, 0));
        if (click == 1) expected.push_back(event(T::MouseMoved, b));
        expected.push_back(event(T::LeftMouseDown, b, 0, 0, 0, click));
        expected.push_back(event(T::LeftMouseUp, b, 0, 0, 0, click));
    }
    ASSERT_TRUE(post.post_mouse(T::RightMouseDown, c, 1));
    ASSERT_TRUE(post.post_mouse(T::RightMouseUp, c, 1));
    expected.push_back(event(T::MouseMoved, c));
    expected.push_back(event(T::RightMouseDown, c, 0, 0, 1, 1));
    expected.push_back(event(T::RightMouseUp, c, 0, 0, 1, 1));
    ASSERT_TRUE(post.post_scroll(2, -1));
    expected.push_back(event(T::ScrollWheel, c, 0, 0, 0, 0, 1, 0));
    expected.push_back(event(T::ScrollWheel, c, 0, 0, 0, 0, 1, 0));
    expected.push_back(event(T::ScrollWheel, c, 0, 0, 0, 0, 0, -1));

    struct Modifier {
        std::uint64_t flag;
        std::uint16_t key_code;
    };
    const Modifier modifiers[] = {
        {0, 0}, {flags::command, 55}, {flags::alternate, 58}, {flags::control, 59}, {flags::shift, 56}};
    for (const auto& modifier : modifiers) {
        ASSERT_TRUE(post.post_key(0, KeyDirection::Down, modifier.flag));
        ASSERT_TRUE(post.post_key(0, KeyDirection::Up, modifier.flag));
        if (modifier.flag) expected.push_back(event(T::FlagsChanged, c, modifier.key_code, modifier.flag));
        expected.push_back(event(T::KeyDown, c, 0, modifier.flag));
        expected.push_back(event(T::KeyUp, c, 0, modifier.flag));
        if (modifier.flag) expected.push_back(event(T::FlagsChanged, c, modifier.key_code, 0));
    }

    const Point d{600, 600};
    const Point e{640, 610};
    ASSERT_TRUE(post.post_mouse(T::LeftMouseDown, d, 0));
    ASSERT_TRUE(post.post_mouse(T::LeftMouseDragged, e, 0));
    ASSERT_TRUE(post.post_mouse(T::LeftMouseUp, e, 0));
    expected.push_back(event(T::MouseMoved, d));
    expected.push_back(event(T::LeftMouseDown, d, 0, 0, 0, 1));
    expected.push_back(event(T::LeftMouseDragged, e));
    expected.push_back(event(T::LeftMouseUp, e, 0, 0, 0, 1));

    expect_events(collect(**capture, expected.size()), expected);
}

TEST(X11Platform, TheApplicationsOwnInputIsNotCaptured) {
    auto platform = open_platform();
    auto other = open_platform();
    ASSERT_TRUE(platform && other);
    auto capture = platform->open_capture();
    ASSERT_TRUE(capture.has_value()) << capture.error();
    {
        auto own = platform->create_event_source();
        ASSERT_TRUE(own.has_value());
        ASSERT_TRUE((*own)->post_mouse(T::MouseMoved, {200, 200}, 0));
        ASSERT_TRUE((*own)->post_mouse(T::LeftMouseDown, {220, 230}, 0));
        ASSERT_TRUE((*own)->post_mouse(T::LeftMouseDragged, {240, 230}, 0));
        ASSERT_TRUE((*own)->post_mouse(T::LeftMouseUp, {240, 230}, 0));
        ASSERT_TRUE((*own)->post_key(0, KeyDirection::Down, flags::command | flags::shift));
        ASSERT_TRUE((*own)->post_key(0, KeyDirection::Up, flags::command | flags::shift));
        ASSERT_TRUE((*own)->post_scroll(-3, 2));
    }
    auto foreign = other->create_event_source();
    ASSERT_TRUE(foreign.has_value());
    ASSERT_TRUE((*foreign)->post_mouse(T::MouseMoved, {42, 43}, 0));
    ASSERT_TRUE((*foreign)->post_key(0, KeyDirection::Down, 0));

    // The foreign key arrives without flags: the modifiers the application pressed were released again.
    expect_events(collect(**capture, 2), {event(T::MouseMoved, {42, 43}), event(T::KeyDown, {42, 43}, 0, 0)});
    ASSERT_TRUE((*foreign)->post_key(0, KeyDirection::Up, 0));
}

// Captures opened and closed on several threads at once (each playback's stop-key watcher, a recording),
// beside posts and display queries on another thread: each capture opens, and one opened after them all, on
// connections that earlier captures used, sees the input of another client and nothing of theirs.
TEST(X11Platform, CapturesComingAndGoingOnManyThreadsAtOnceStillCapture) {
    auto platform = open_platform();
    auto other = open_platform();
    ASSERT_TRUE(platform && other);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                auto capture = platform->open_capture();
                if (!capture) {
                    ++failures;
                    continue;
                }
                (void)(*capture)->dispatch(1ms, [](const CapturedEvent&) {});
            }
        });
    }
    threads.emplace_back([&] {
        auto source = platform->create_event_source();
        for (int round = 0; round < 200 && source; ++round) {
            (void)(*source)->post_mouse(T::MouseMoved, {double(10 + round % 50), 10}, 0);
            (void)platform->main_display_bounds();
        }
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    auto capture = platform->open_capture();
    ASSERT_TRUE(capture.has_value()) << capture.error();
    auto foreign = other->create_event_source();
    ASSERT_TRUE(foreign.has_value());
    ASSERT_TRUE((*foreign)->post_mouse(T::MouseMoved, {77, 78}, 0));
    ASSERT_TRUE((*foreign)->post_key(0, KeyDirection::Down, 0));
    ASSERT_TRUE((*foreign)->post_key(0, KeyDirection::Up, 0));
    expect_events(collect(**capture, 3), {event(T::MouseMoved, {77, 78}), event(T::KeyDown, {77, 78}, 0, 0),
                                          event(T::KeyUp, {77, 78}, 0, 0)});
}

// How many entries a folder of /proc holds: the process's threads or its open descriptors.
std::size_t entries_of(const char* folder) {
    const std::filesystem::directory_iterator entries(folder);
    return std::size_t(std::distance(begin(entries), end(entries)));
}

// A recording, every Test's answer and every playback's stop-key watcher open a capture: each asks the
// platform's one window stack at its presses, so that none costs a connection and a thread of its own to
// open, and none waits for that thread at its end.
TEST(X11Platform, ACaptureAddsNoConnectionOrThreadOfItsOwn) {
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    // The first capture opens what every later one reuses: the stack, and the pair it gives back.
    ASSERT_TRUE(platform->open_capture().has_value());
    const auto threads = entries_of("/proc/self/task");
    const auto descriptors = entries_of("/proc/self/fd");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto capture = platform->open_capture();
        ASSERT_TRUE(capture.has_value()) << capture.error();
        ASSERT_TRUE((*capture)->dispatch(1ms, [](const CapturedEvent&) {}).has_value());
        EXPECT_EQ(entries_of("/proc/self/task"), threads);
        EXPECT_EQ(entries_of("/proc/self/fd"), descriptors);
    }
}

// What the server holds down now, as another client sees it: the left button, and the left Shift key.
std::pair<bool, bool> left_button_and_shift_held(Display* observer) {
    const KeyCode shift = XKeysymToKeycode(observer, XK_Shift_L);
    Window root = 0, child = 0;
    int x = 0, y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    XQueryPointer(observer, DefaultRootWindow(observer), &root, &child, &x, &y, &window_x, &window_y, &mask);
    char keys[32] = {};
    XQueryKeymap(observer, keys);
    return std::pair{(mask & Button1Mask) != 0, (keys[shift / 8] & (1 << (shift % 8))) != 0};
}

// At the quit the platform lets go of the keys and buttons its sources hold down (a key press or a drag cut
// short), and from then on no source posts anything and none is made.
TEST(X11Platform, AClosedInputLetsGoOfWhatItHeldAndPostsNothingMore) {
    auto platform = open_platform();
    ASSERT_NE(platform, nullptr);
    auto source = platform->create_event_source();
    ASSERT_TRUE(source.has_value()) << source.error();
    Display* observer = XOpenDisplay(nullptr);
    ASSERT_NE(observer, nullptr);
    const auto held = [observer] { return left_button_and_shift_held(observer); };

    ASSERT_TRUE((*source)->post_mouse(T::LeftMouseDown, {200, 200}, 0).has_value());
    ASSERT_TRUE((*source)->post_key(0x38, KeyDirection::Down, 0).has_value());  // Shift
    EXPECT_EQ(held(), std::pair(true, true));

    platform->close_input();
    EXPECT_EQ(held(), std::pair(false, false));
    EXPECT_FALSE((*source)->post_mouse(T::MouseMoved, {300, 300}, 0).has_value());
    EXPECT_FALSE((*source)->post_key(0x00, KeyDirection::Down, 0).has_value());
    EXPECT_FALSE((*source)->post_scroll(1, 0).has_value());
    EXPECT_EQ((*source)->pointer_location(), (Point{200, 200}));
    EXPECT_FALSE(platform->create_event_source().has_value());
    source->reset();
    EXPECT_EQ(held(), std::pair(false, false));
    XCloseDisplay(observer);
}

// In a process of its own, since the input stop cannot be undone: the exit status says what went wrong.
[[noreturn]] void post_after_the_input_stop_in_own_process() {
    auto platform = x11::open_x11_platform();
    if (!platform) std::_Exit(10);
    auto source = (*platform)->create_event_source();
    if (!source || !(*source)->post_mouse(T::MouseMoved, {30, 30}, 0)) std::_Exit(11);
    stop_input_for_quit();
    if ((*source)->post_mouse(T::MouseMoved, {40, 40}, 0)) std::_Exit(12);
    if ((*source)->post_key(0, KeyDirection::Down, 0)) std::_Exit(13);
    if ((*source)->post_scroll(1, 0)) std::_Exit(14);
    if ((*platform)->create_event_source()) std::_Exit(15);
    std::_Exit(0);
}

// Once the quit has been asked for, before the platform's input is closed, a source posts nothing more and
// no new one is made.
TEST(X11PlatformDeathTest, NothingIsPostedOnceTheQuitIsAsked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(post_after_the_input_stop_in_own_process(), ::testing::ExitedWithCode(0), "");
}

// A quit that the user may still take back holds the input: nothing new goes out and no source is made, but
// what a playback holds down is let go where the pointer is, so that a drag cut short by the quit leaves no
// button pressed while the user answers; once the user keeps the application, input goes on.
TEST(X11Platform, AHeldInputLetsGoOfWhatIsHeldAndGoesOnOnceKept) {
    auto platform = open_platform();
    ASSERT_NE(platform, nullptr);
    auto source = platform->create_event_source();
    ASSERT_TRUE(source.has_value()) << source.error();
    Display* observer = XOpenDisplay(nullptr);
    ASSERT_NE(observer, nullptr);
    const auto held = [observer] { return left_button_and_shift_held(observer); };
    ASSERT_TRUE((*source)->post_mouse(T::MouseMoved, {200, 200}, 0).has_value());
    ASSERT_TRUE((*source)->post_mouse(T::LeftMouseDown, {200, 200}, 0).has_value());
    ASSERT_TRUE((*source)->post_key(0x38, KeyDirection::Down, 0).has_value());  // Shift
    ASSERT_EQ(held(), std::pair(true, true));

    hold_input_for_quit_request();
    std::shared_ptr<void> end_hold(nullptr, [](void*) { end_input_hold_for_quit_request(); });
    EXPECT_FALSE((*source)->post_mouse(T::LeftMouseDragged, {300, 300}, 0).has_value());
    EXPECT_FALSE((*source)->post_key(0x00, KeyDirection::Down, 0).has_value());
    EXPECT_FALSE((*source)->post_scroll(1, 0).has_value());
    EXPECT_FALSE((*source)->post_mouse(T::RightMouseUp, {300, 300}, 1).has_value()) << "nothing held";
    EXPECT_FALSE(platform->create_event_source().has_value());
    EXPECT_TRUE((*source)->post_mouse(T::LeftMouseUp, {250, 250}, 0).has_value());
    EXPECT_TRUE((*source)->post_key(0x38, KeyDirection::Up, 0).has_value());
    EXPECT_EQ(held(), std::pair(false, false));
    EXPECT_EQ((*source)->pointer_location(), (Point{200, 200}));

    end_hold.reset();
    EXPECT_TRUE((*source)->post_mouse(T::MouseMoved, {300, 300}, 0).has_value());
    EXPECT_EQ((*source)->pointer_location(), (Point{300, 300}));
    EXPECT_TRUE(platform->create_event_source().has_value());
    XCloseDisplay(observer);
}

TEST(X11Platform, TrustDisplayAndPointer) {
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    EXPECT_TRUE(platform->is_input_trusted());
    EXPECT_TRUE(platform->prompt_input_trust());
    EXPECT_TRUE(platform->probe_screen_capture());
    auto bounds = platform->main_display_bounds();
    ASSERT_TRUE(bounds.has_value()) << bounds.error();
    EXPECT_EQ(*bounds, (Rect{0, 0, 1280, 1024}));

    auto source = platform->create_event_source();
    ASSERT_TRUE(source.has_value());
    struct Case {
        Point target;
        Point reached;
    };
    // Coordinates beyond any int land on the screen's edge: clamped before they are rounded, never wrapped.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {{{10, 20}, {10, 20}},
                          {{100.4, 200.6}, {100, 201}},
                          {{-50, 5000}, {0, 1023}},
                          {{4294967396.0, 10}, {1279, 10}},
                          {{3e9, 3e9}, {1279, 1023}},
                          {{1e308, -1e308}, {1279, 0}},
                          {{-4294967000.0, 500}, {0, 500}},
                          {{nan, 300}, {0, 300}},
                          {{40, nan}, {40, 0}},
                          {{infinity, -infinity}, {1279, 0}},
                          {{1279.6, 1023.5}, {1279, 1023}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.target.x << "," << c.target.y);
        ASSERT_TRUE((*source)->post_mouse(T::MouseMoved, c.target, 0));
        auto location = (*source)->pointer_location();
        ASSERT_TRUE(location.has_value());
        EXPECT_EQ(*location, c.reached);
    }
}

using pelliquart::testing::FixtureApp;
using pelliquart::testing::wait_until_ready;

TEST(X11Platform, TypedKeysAndAClickReachAGtkApplication) {
    FixtureApp app;
    auto layout = wait_until_ready(app);
    ASSERT_TRUE(layout.has_value()) << "the fixture did not come up";
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    auto source = platform->create_event_source();
    ASSERT_TRUE(source.has_value());
    EventSource& post = **source;

    ASSERT_TRUE(post.post_mouse(T::LeftMouseDown, layout->entry, 0));
    ASSERT_TRUE(post.post_mouse(T::LeftMouseUp, layout->entry, 0));
    struct Key {
        std::uint16_t code;
        std::uint64_t flags;
    };
    const Key keys[] = {{0x04, flags::shift}, {0x22, 0}, {0x31, 0}, {0x1D, 0}};  // "Hi 0"
    for (const auto& key : keys) {
        ASSERT_TRUE(post.post_key(key.code, KeyDirection::Down, key.flags));
        ASSERT_TRUE(post.post_key(key.code, KeyDirection::Up, key.flags));
    }
    EXPECT_EQ(app.wait_for("text Hi 0"), "text Hi 0");

    ASSERT_TRUE(post.post_mouse(T::LeftMouseDown, layout->button, 0));
    ASSERT_TRUE(post.post_mouse(T::LeftMouseUp, layout->button, 0));
    EXPECT_EQ(app.wait_for("clicks "), "clicks 1");
}

TEST(X11Platform, APressOnAWindowOfThisProcessIsMarkedAsOurs) {
    auto platform = open_platform();
    auto other = open_platform();
    ASSERT_TRUE(platform && other);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const auto window_at = [&](Window parent, int x, int y, std::optional<unsigned long> pid) {
        const Window window = XCreateSimpleWindow(display, parent, x, y, 100, 100, 0, 0, 0);
        if (pid) {
            XChangeProperty(display, window, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&*pid), 1);
        }
        XMapWindow(display, window);
        return window;
    };
    const auto own_pid = static_cast<unsigned long>(getpid());
    window_at(root, 700, 100, own_pid);                  // ours
    window_at(root, 820, 100, 1);                        // another process's
    const Window frame = window_at(root, 940, 100, {});  // a window manager's frame around ours
    window_at(frame, 0, 0, own_pid);
    // Ours, drawn 20 pixels inside the invisible border that a toolkit announces for its shadow, over another
    // process's window: a press on the border goes through to the window below.
    window_at(root, 1060, 100, 1);
    const Window shadowed = window_at(root, 1060, 100, own_pid);
    const long shadow[] = {20, 20, 20, 20};
    XChangeProperty(display, shadowed, XInternAtom(display, "_GTK_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(shadow), 4);
    XSync(display, False);

    auto capture = platform->open_capture();
    ASSERT_TRUE(capture.has_value()) << capture.error();
    auto foreign = other->create_event_source();
    ASSERT_TRUE(foreign.has_value());
    struct Case {
        const char* name;
        Point at;
        bool ours;
    };
    const Case cases[] = {
        {"our window", {750, 150}, true},
        {"another process's window", {870, 150}, false},
        {"our window inside a frame", {990, 150}, true},
        {"our window inside its shadow border", {1110, 150}, true},
        {"our shadow border over another process's window", {1065, 105}, false},
        {"the bare root", {1200, 700}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE((*foreign)->post_mouse(T::LeftMouseDown, test.at, 0));
        ASSERT_TRUE((*foreign)->post_mouse(T::LeftMouseUp, test.at, 0));
        const auto events = collect(**capture, 3);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1].type, T::LeftMouseDown);
        EXPECT_EQ(events[1].to_own_window, test.ours);
        EXPECT_FALSE(events[2].to_own_window);  // only presses are looked at
    }
    XCloseDisplay(display);
}

// A press and a scroll step are told the window that took them as the server had its windows at that event,
// also when the window went, or another came over the place, before the capture read the event: a dialog
// closed by a quick click is still the click's window.
TEST(X11Platform, APressAndAScrollStepKeepTheWindowTheServerHadThere) {
    auto platform = open_platform();
    auto other = open_platform();
    ASSERT_TRUE(platform && other);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const auto shown = [&](int x, int y, const char* title) {
        const Window window = XCreateSimpleWindow(display, root, x, y, 100, 100, 0, 0, 0);
        XStoreName(display, window, title);
        XMapWindow(display, window);
        return window;
    };
    const Window dialog = shown(100, 600, "Go To");
    shown(300, 600, "Below");
    const Window pages = shown(500, 600, "Pages");
    XSync(display, False);

    auto capture = platform->open_capture();
    ASSERT_TRUE(capture.has_value()) << capture.error();
    auto foreign = other->create_event_source();
    ASSERT_TRUE(foreign.has_value());
    struct Case {
        const char* name;
        Point at;
        bool scroll;
        // Done once the server has taken the press or the step, before the capture reads it.
        std::function<void()> then;
        std::string title;  // empty: no window
    };
    const Case cases[] = {
        {"a window destroyed after the press",
         {150, 650},
         false,
         [&] { XDestroyWindow(display, dialog); },
         "Go To"},
        {"a window mapped over the place after the press",
         {350, 650},
         false,
         [&] { shown(300, 600, "Later"); },
         "Below"},
        {"a window destroyed after the scroll step",
         {550, 650},
         true,
         [&] { XDestroyWindow(display, pages); },
         "Pages"},
        {"the bare root, where a window comes after the press",
         {1100, 900},
         false,
         [&] { shown(1050, 850, "Late"); },
         ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE((*foreign)->post_mouse(T::MouseMoved, test.at, 0));
        if (test.scroll) {
            ASSERT_TRUE((*foreign)->post_scroll(1, 0));
        } else {
            ASSERT_TRUE((*foreign)->post_mouse(T::LeftMouseDown, test.at, 0));
        }
        test.then();
        XSync(display, False);
        if (!test.scroll) {
            ASSERT_TRUE((*foreign)->post_mouse(T::LeftMouseUp, test.at, 0));
        }
        const auto events = collect(**capture, test.scroll ? 2 : 3);
        ASSERT_EQ(events.size(), test.scroll ? 2u : 3u);
        const auto& taken = events[1];
        EXPECT_EQ(taken.type, test.scroll ? T::ScrollWheel : T::LeftMouseDown);
        EXPECT_TRUE(taken.window_told);
        EXPECT_EQ(taken.window ? taken.window->title.value_or("?") : "", test.title);
        if (!test.scroll) {
            EXPECT_FALSE(events[2].window_told);  // a release is told nothing
        }
    }
    XCloseDisplay(display);
}

TEST(X11Platform, WindowOwnersWithAndWithoutAWindowManagersList) {
    FixtureApp app;
    auto layout = wait_until_ready(app);
    ASSERT_TRUE(layout.has_value()) << "the fixture did not come up";
    auto platform = open_platform();
    ASSERT_TRUE(platform);

    const auto find_fixture = [&]() -> std::optional<WindowOwner> {
        auto owners = platform->window_owners();
        EXPECT_TRUE(owners.has_value());
        if (!owners) return std::nullopt;
        for (const auto& owner : *owners) {
            if (owner.window == layout->window) return owner;
        }
        return std::nullopt;
    };
    auto unmanaged = find_fixture();
    ASSERT_TRUE(unmanaged.has_value());
    EXPECT_EQ(unmanaged->pid, app.pid());
    EXPECT_EQ(unmanaged->owner_name, "Pelliquart_gtk_fixture");
    EXPECT_EQ(unmanaged->title, "Input fixture");

    // Play window manager: publish the client list, as every managed desktop does.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const unsigned long windows[] = {layout->window};
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(windows), 1);
    XSync(display, False);
    auto owners = platform->window_owners();
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False));
    XCloseDisplay(display);
    ASSERT_TRUE(owners.has_value());
    ASSERT_EQ(owners->size(), 1u);
    EXPECT_EQ((*owners)[0], *unmanaged);
}

// Play the desktop's X settings manager, as a settings daemon does: own the screen's settings selection and
// publish the drag threshold on the owner window.
TEST(X11Platform, TheDragThresholdIsTheDesktopsXSetting) {
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->drag_threshold(), default_drag_threshold) << "no settings manager";

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window manager = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, "_XSETTINGS_S0", False);
    const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    const auto publish = [&](unsigned char value) {
        // Little-endian, serial 0, one integer setting "Net/DndDragThreshold" (20 bytes, no padding).
        std::vector<unsigned char> bytes = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 20, 0};
        const std::string name = "Net/DndDragThreshold";
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.insert(bytes.end(), {0, 0, 0, 0, value, 0, 0, 0});
        XChangeProperty(display, manager, settings, settings, 8, PropModeReplace, bytes.data(),
                        static_cast<int>(bytes.size()));
        XSync(display, False);
    };
    publish(24);
    XSetSelectionOwner(display, selection, manager, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(platform->drag_threshold(), 24);
    publish(0);
    EXPECT_EQ(platform->drag_threshold(), default_drag_threshold) << "a threshold below 1 px is not taken";
    publish(24);
    XDestroyWindow(display, manager);
    XSync(display, False);
    EXPECT_EQ(platform->drag_threshold(), default_drag_threshold) << "the manager has gone";
    XCloseDisplay(display);
}

TEST(X11Platform, ProcessesExecutableAndTools) {
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    auto processes = platform->running_processes();
    ASSERT_TRUE(processes.has_value());
    const auto self = std::find_if(processes->begin(), processes->end(),
                                   [](const ProcessEntry& entry) { return entry.pid == getpid(); });
    ASSERT_NE(self, processes->end());
    EXPECT_EQ(self->command, std::string("x11_platform_test").substr(0, 15));

    EXPECT_EQ(platform->executable_path(), std::filesystem::read_symlink("/proc/self/exe").string());

    struct Case {
        std::vector<std::string> argv;
        std::optional<int> exit_code;  // nothing: the tool cannot be started
    };
    const Case cases[] = {{{"true"}, 0},
                          {{"false"}, 1},
                          {{"test", "a;b", "=", "a;b"}, 0},
                          {{"no-such-tool-anywhere"}, std::nullopt},
                          {{}, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv[0]);
        auto result = platform->run_tool(c.argv);
        ASSERT_EQ(result.has_value(), c.exit_code.has_value());
        if (result) {
            EXPECT_EQ(result->exit_code, *c.exit_code);
        }
    }
}

constexpr const char* file_manager_interface = R"(<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>)";

TEST(X11Platform, PowerAssertionWithoutAScreenSaverServiceSuspendsTheXScreenSaver) {
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    auto id = platform->create_power_assertion("Pelliquart Keep-Awake");
    ASSERT_TRUE(id.has_value()) << id.error();
    EXPECT_NE(*id, 0u);
    EXPECT_TRUE(platform->release_power_assertion(*id));
    EXPECT_FALSE(platform->release_power_assertion(*id)) << "an assertion is released only once";
}

TEST(X11Platform, PowerAssertionInhibitsTheScreenSaverServiceOfTheSession) {
    FakeBusService service("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           screen_saver_interface);
    g_set_prgname("pelliquart");
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    auto first = platform->create_power_assertion("Pelliquart Keep-Awake");
    auto second = platform->create_power_assertion("Pelliquart Keep-Awake");
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(platform->release_power_assertion(*first));
    EXPECT_EQ(service.calls(), (std::vector<std::string>{"Inhibit('pelliquart', 'Pelliquart Keep-Awake')",
                                                         "Inhibit('pelliquart', 'Pelliquart Keep-Awake')",
                                                         "UnInhibit(4242,)"}));
    EXPECT_TRUE(platform->release_power_assertion(*second));
}

TEST(X11Platform, RevealAsksTheFileManagerOfTheSession) {
    FakeBusService service("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           file_manager_interface);
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    EXPECT_TRUE(platform->reveal_in_file_manager("/opt/Pelliquart Dir/pelliquart"));
    EXPECT_EQ(service.calls(),
              (std::vector<std::string>{"ShowItems(['file:///opt/Pelliquart%20Dir/pelliquart'], '')"}));
}

// Live processes whose command line mentions `marker` (a finished child waiting to be reaped has none),
// leaving out those forked by another such process: a shell script's subshells carry its command line.
int processes_mentioning(const std::string& marker) {
    std::map<int, int> parent_of;  // of the processes that mention the marker
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string command_line((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
        if (command_line.find(marker) == std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid ...": the name may hold blanks, so read after its closing parenthesis.
        std::istringstream rest(text.substr(text.rfind(')') + 1));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        parent_of[std::stoi(entry.path().filename().string())] = parent;
    }
    int count = 0;
    for (const auto& [pid, parent] : parent_of)
        if (!parent_of.contains(parent)) ++count;
    return count;
}

std::size_t lines_in(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::size_t count = 0;
    for (std::string line; std::getline(file, line);)
        ++count;
    return count;
}

template <class Condition>
bool within_patience(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(X11Platform, RevealWithoutAFileManagerRunsOneOpenerAtATime) {
    // A stand-in opener that stays until the test lets it go, as an opener that runs the file manager in its
    // own place would.
    testing::TemporaryDirectory tools;
    const auto starts = tools.path() / "starts";
    const auto release = tools.path() / "release";
    {
        std::ofstream script(tools.path() / "xdg-open");
        script << "#!/bin/sh\necho \"$1\" >> '" << starts.string() << "'\n"
               << "i=0; while [ ! -e '" << release.string()
               << "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); "
               << "done\n";
    }
    std::filesystem::permissions(tools.path() / "xdg-open", std::filesystem::perms::owner_all);
    const std::string previous_path = std::getenv("PATH");
    ::setenv("PATH", (tools.path().string() + ":" + previous_path).c_str(), 1);
    auto platform = open_platform();
    ASSERT_TRUE(platform);

    for (int call = 0; call < 20; ++call)
        EXPECT_TRUE(platform->reveal_in_file_manager("/opt/Pelliquart Dir/pelliquart"));
    EXPECT_EQ(processes_mentioning(tools.path().string()), 1);
    ASSERT_TRUE(within_patience([&] { return lines_in(starts) == 1; }));

    // Once it has ended, a request starts an opener again. The opener may still be on its way out when its
    // command line is gone, so requests repeat until one starts it. The next opener stays until let go too,
    // so that the requests that follow it are answered without starting a third.
    { std::ofstream(release) << "go"; }
    ASSERT_TRUE(within_patience([&] { return processes_mentioning(tools.path().string()) == 0; }));
    std::filesystem::remove(release);
    ASSERT_TRUE(within_patience([&] {
        EXPECT_TRUE(platform->reveal_in_file_manager("/opt/Pelliquart Dir/pelliquart"));
        return lines_in(starts) >= 2;
    }));
    EXPECT_EQ(lines_in(starts), 2u);
    { std::ofstream(release) << "go"; }
    std::ifstream opened(starts);
    std::string folder;
    std::getline(opened, folder);
    EXPECT_EQ(folder, "/opt/Pelliquart Dir");
    ::setenv("PATH", previous_path.c_str(), 1);
}

}  // namespace
}  // namespace pelliquart::platform
