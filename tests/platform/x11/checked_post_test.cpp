// Checked posts of the X11 platform against an X server of the test's own, with Openbox managing the windows
// and without a window manager: a press goes out only where its window takes the point at that instant, also
// while another client maps and unmaps a window over the place as fast as it can. Needs the X server of
// tests/support/run_in_x_session.sh. GoogleTest comes before the X headers, whose macros it cannot live with.
#include <gtest/gtest.h>

#include "platform/x11/x11_platform.h"
#include "support/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <random>
#include <stop_token>
#include <thread>
#include <vector>

namespace pelliquart::platform {
namespace {

using namespace std::chrono_literals;
using testing::framed;
using testing::start_window_manager;
using testing::WindowManager;
using x11::Extents;
using T = EventType;

// Upper bound for anything the X server or the window manager has to do; only a broken setup waits this long.
constexpr auto patience = 10s;

// Processes the windows claim to belong to: the target's application, and another.
constexpr long target_pid = 4242;
constexpr long other_pid = 5151;

Point middle(const Extents& at) {
    return {at.x + at.width / 2.0, at.y + at.height / 2.0};
}

void set_pid(Display* display, Window window, long pid) {
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

// An override-redirect window of `pid`, as a menu or a list is made; not mapped yet.
Window make_popup(Display* display, Extents at, long pid, long events) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = events;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), at.x, at.y, unsigned(at.width),
                                        unsigned(at.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWEventMask, &attributes);
    set_pid(display, window, pid);
    return window;
}

struct ButtonEvent {
    Window window = 0;
    int type = 0;  // ButtonPress or ButtonRelease
    unsigned int button = 0;
};

// The windows of every case side by side, made on a connection of the test's own, which receives every button
// event that goes to them: the target, another application's window, a pop-up of each application.
class Scene {
  public:
    explicit Scene(Display* display) : display_(display) {}

    // Whether every window is up, framed where a window manager runs.
    bool make(bool managed) {
        target = make_client({100, 150, 300, 200}, target_pid, "Target");
        cover = make_client({500, 150, 200, 200}, other_pid, "Other");
        own_popup = make_popup(display_, {100, 500, 120, 80}, target_pid, button_events);
        other_popup = make_popup(display_, {300, 500, 120, 80}, other_pid, button_events);
        XMapWindow(display_, own_popup);
        XMapWindow(display_, other_popup);
        XSync(display_, False);
        if (!managed) return true;
        // A window manager that has only just announced itself may miss a window's first request to be shown.
        const auto ask_again = [&](Window window) {
            return [this, window] {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsUnmapped)
                    XMapWindow(display_, window);
            };
        };
        const auto target_framed = framed(display_, target, ask_again(target));
        if (!target_framed || !framed(display_, cover, ask_again(cover))) return false;
        title_bar = target_framed->title_bar();
        return true;
    }

    Extents at(Window window) const { return testing::on_screen(display_, window); }

    // The button events received since the last call, waiting at most `patience` for `count` of them.
    std::vector<ButtonEvent> receive(std::size_t count = 0) {
        std::vector<ButtonEvent> received;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            XSync(display_, False);
            while (XPending(display_) > 0) {
                XEvent event{};
                XNextEvent(display_, &event);
                if (event.type == ButtonPress || event.type == ButtonRelease)
                    received.push_back({event.xbutton.window, event.type, event.xbutton.button});
            }
            if (received.size() >= count || std::chrono::steady_clock::now() >= deadline) return received;
            std::this_thread::sleep_for(10ms);
        }
    }

    Point pointer() const {
        Window root = 0, child = 0;
        int x = 0, y = 0, window_x = 0, window_y = 0;
        unsigned int mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &window_x, &window_y,
                      &mask);
        return {double(x), double(y)};
    }

    Window target = 0;
    Window cover = 0;
    Window own_popup = 0;
    Window other_popup = 0;
    std::optional<Point> title_bar;  // of the target's frame, under a window manager

  private:
    static constexpr long button_events = ButtonPressMask | ButtonReleaseMask;

    Window make_client(Extents at, long pid, const char* title) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = button_events;
        const Window window = XCreateWindow(display_, DefaultRootWindow(display_), at.x, at.y,
                                            unsigned(at.width), unsigned(at.height), 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWEventMask, &attributes);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = at.x;
        hints.y = at.y;
        hints.width = at.width;
        hints.height = at.height;
        XSetWMNormalHints(display_, window, &hints);
        XStoreName(display_, window, title);
        set_pid(display_, window, pid);
        XMapWindow(display_, window);
        return window;
    }

    Display* display_;
};

// The test's display, Openbox where `managed`, and a source of the platform.
class CheckedPostTest : public ::testing::Test {
  protected:
    void open(bool managed) {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        if (managed) {
            ASSERT_TRUE(start_window_manager(display, manager));
        }
        auto opened = x11::open_x11_platform();
        ASSERT_TRUE(opened.has_value()) << opened.error();
        platform = std::move(*opened);
        auto made = platform->create_event_source();
        ASSERT_TRUE(made.has_value()) << made.error();
        source = std::move(*made);
    }
    void TearDown() override {
        source.reset();
        platform.reset();
        manager.reset();
        if (display) XCloseDisplay(display);
    }

    Display* display = nullptr;
    std::optional<WindowManager> manager;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<EventSource> source;
};

class CheckedPost : public CheckedPostTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override { open(GetParam()); }
};

TEST_P(CheckedPost, APressGoesOutOnlyWhereItsWindowTakesThePoint) {
    ASSERT_NE(source, nullptr);
    Scene scene(display);
    ASSERT_TRUE(scene.make(GetParam()));
    enum class Place { Target, TitleBar, Cover, OwnPopup, OtherPopup, Desktop };
    const auto window_of = [&](Place place) -> Window {
        switch (place) {
            case Place::Target:
            case Place::TitleBar:
                return scene.target;
            case Place::Cover:
                return scene.cover;
            case Place::OwnPopup:
                return scene.own_popup;
            case Place::OtherPopup:
                return scene.other_popup;
            case Place::Desktop:
                return 0;
        }
        return 0;
    };
    const auto point_of = [&](Place place) -> Point {
        if (place == Place::TitleBar) return *scene.title_bar;
        if (place == Place::Desktop) return {1000, 800};
        return middle(scene.at(window_of(place)));
    };
    enum class Act { Press, ReleaseAfterPressOnTarget, Wheel };
    struct Case {
        const char* name;
        Act act;
        Place place;
        bool popups_named;
        bool posted;
        bool reached;
        std::optional<Place> taken_by;
        bool on_frame;
    };
    const Case cases[] = {
        {"a press on the target", Act::Press, Place::Target, false, true, true, std::nullopt, false},
        {"a press on another application's window", Act::Press, Place::Cover, true, false, false,
         Place::Cover, false},
        {"a press on the target's title bar", Act::Press, Place::TitleBar, false, false, false, Place::Target,
         true},
        {"a press on a pop-up of the target's process", Act::Press, Place::OwnPopup, true, true, true,
         std::nullopt, false},
        {"the same press where pop-ups do not count", Act::Press, Place::OwnPopup, false, false, false,
         Place::OwnPopup, false},
        {"a press on another process's pop-up", Act::Press, Place::OtherPopup, true, false, false,
         Place::OtherPopup, false},
        {"a press on the bare desktop", Act::Press, Place::Desktop, true, false, false, std::nullopt, false},
        {"a release over another application's window", Act::ReleaseAfterPressOnTarget, Place::Cover, false,
         true, false, Place::Cover, false},
        {"wheel steps over the target", Act::Wheel, Place::Target, false, true, true, std::nullopt, false},
        {"wheel steps over another application's window", Act::Wheel, Place::Cover, false, false, false,
         Place::Cover, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.place == Place::TitleBar && !scene.title_bar) continue;
        const InputTarget target{scene.target,
                                 test.popups_named ? std::optional<std::int32_t>(target_pid) : std::nullopt};
        const Point at = point_of(test.place);
        scene.receive();
        std::expected<Arrival, std::string> arrival;
        Window receiver = window_of(test.place);
        Point pointer_before = scene.pointer();
        switch (test.act) {
            case Act::Press:
                arrival = source->post_button_into(T::LeftMouseDown, at, 0, target);
                break;
            case Act::ReleaseAfterPressOnTarget: {
                const auto press =
                    source->post_button_into(T::LeftMouseDown, point_of(Place::Target), 0, target);
                ASSERT_TRUE(press && press->posted);
                ASSERT_EQ(scene.receive(1).size(), 1u);
                arrival = source->post_button_into(T::LeftMouseUp, at, 0, target);
                // The window that took the press keeps the pointer until the release.
                receiver = scene.target;
                break;
            }
            case Act::Wheel:
                ASSERT_TRUE(source->post_mouse(T::MouseMoved, at, 0));
                pointer_before = scene.pointer();
                arrival = source->post_scroll_into(1, 0, target);
                break;
        }
        ASSERT_TRUE(arrival.has_value()) << arrival.error();
        const Arrival expected{test.posted, test.reached, test.taken_by ? window_of(*test.taken_by) : 0,
                               test.on_frame};
        EXPECT_EQ(arrival->posted, expected.posted);
        EXPECT_EQ(arrival->reached, expected.reached);
        EXPECT_EQ(arrival->taken_by, expected.taken_by);
        EXPECT_EQ(arrival->on_frame, expected.on_frame);
        if (!test.posted) {
            EXPECT_TRUE(scene.receive().empty()) << "nothing went out";
            EXPECT_EQ(scene.pointer(), pointer_before) << "not even the pointer's move";
            continue;
        }
        const auto received = scene.receive(1);
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.front().window, receiver);
        EXPECT_EQ(received.front().type,
                  test.act == Act::ReleaseAfterPressOnTarget ? ButtonRelease : ButtonPress);
        EXPECT_EQ(received.front().button, test.act == Act::Wheel ? 5u : 1u);
        // A press left held would turn the next case into a drag.
        if (test.act == Act::Press) {
            ASSERT_TRUE(source->post_mouse(T::LeftMouseUp, at, 0));
        }
        scene.receive(test.act == Act::Press ? 1 : 0);
    }
}

// Another client, which maps and unmaps an override-redirect window over a place at random instants, and
// counts the presses that the window receives.
class Storm {
  public:
    Storm(Extents place, unsigned seed)
        : thread_([this, place, seed](std::stop_token stop) { run(std::move(stop), place, seed); }) {}

    // Ends the storm; how many presses its window received.
    int end() {
        thread_.request_stop();
        thread_.join();
        return presses_;
    }

  private:
    void run(std::stop_token stop, Extents place, unsigned seed) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        const Window cover = make_popup(display, place, other_pid, ButtonPressMask);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pause_us(0, 3000);
        bool mapped = false;
        const auto count_presses = [&] {
            while (XPending(display) > 0) {
                XEvent event{};
                XNextEvent(display, &event);
                if (event.type == ButtonPress) ++presses_;
            }
        };
        while (!stop.stop_requested()) {
            if (mapped) {
                XUnmapWindow(display, cover);
            } else {
                XMapRaised(display, cover);
            }
            mapped = !mapped;
            XFlush(display);
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            count_presses();
        }
        XUnmapWindow(display, cover);
        XSync(display, False);
        count_presses();
        XCloseDisplay(display);
    }

    std::atomic<int> presses_{0};
    std::jthread thread_;  // last: it uses the members above
};

// Each press is looked at and posted while no other client can act: whatever the storm does, a press posted
// went to the target, and none went to the window that comes and goes over it. Without a window manager: one
// that takes the presses on its clients' windows for itself first (to focus on click) hands each on only once
// it runs again, after the hold, and a window mapped in that gap takes the press; no other client can close
// it.
TEST_F(CheckedPostTest, AWindowMappedOverThePlaceAtRandomNeverTakesAPress) {
    open(false);
    ASSERT_NE(source, nullptr);
    Scene scene(display);
    ASSERT_TRUE(scene.make(false));
    const Extents target_at = scene.at(scene.target);
    const Point at = middle(target_at);
    const InputTarget target{scene.target};
    Storm storm({target_at.x + 50, target_at.y + 50, target_at.width - 100, target_at.height - 100},
                20240611);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause_us(0, 2000);
    int posted = 0;
    for (int press = 0; press < 40; ++press) {
        const auto down = source->post_button_into(T::LeftMouseDown, at, 0, target);
        ASSERT_TRUE(down.has_value()) << down.error();
        EXPECT_EQ(down->posted, down->reached);
        if (down->posted) ++posted;
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        const auto up = source->post_button_into(T::LeftMouseUp, at, 0, target);
        ASSERT_TRUE(up.has_value()) << up.error();
        EXPECT_TRUE(up->posted);
    }
    const int cover_presses = storm.end();
    const std::vector<ButtonEvent> received = scene.receive();
    const auto target_presses = [&] {
        return std::count_if(received.begin(), received.end(), [&](const ButtonEvent& event) {
            return event.window == scene.target && event.type == ButtonPress;
        });
    };
    EXPECT_EQ(cover_presses, 0) << "of " << posted << " presses posted";
    EXPECT_EQ(target_presses(), posted);
    EXPECT_GT(posted, 0) << "the storm left no moment for a press";
}

INSTANTIATE_TEST_SUITE_P(X11, CheckedPost, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("UnderOpenbox")
                                               : std::string("WithoutAWindowManager");
                         });

}  // namespace
}  // namespace pelliquart::platform
