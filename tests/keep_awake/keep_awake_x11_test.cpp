// Keep-awake on a real X server and session bus: a movement leaves the pointer where it was, and the
// display-sleep assertion is held through the session's screen-saver service while keep-awake is active, or
// through the X server's own screen saver when the session has no such service. GoogleTest comes before the X
// headers, whose macros it cannot live with.
#include <gtest/gtest.h>

#include "keep_awake/keep_awake_manager.h"
#include "keep_awake/pointer_nudge.h"
#include "platform/x11/x11_platform.h"
#include "runtime/runtime.h"
#include "support/fake_bus_service.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelliquart::keep_awake {
namespace {

using namespace std::chrono_literals;

// Upper bound for anything the X server or the bus has to do; only a broken setup ever waits this long.
constexpr auto patience = 10s;

std::shared_ptr<platform::Platform> open_platform() {
    auto platform = platform::x11::open_x11_platform();
    EXPECT_TRUE(platform.has_value()) << platform.error();
    return platform ? std::shared_ptr<platform::Platform>(std::move(*platform)) : nullptr;
}

// A connection of the test's own, to place and read the pointer as another client sees it.
class Display {
  public:
    Display() : display_(XOpenDisplay(nullptr)) {}
    ~Display() {
        if (display_) XCloseDisplay(display_);
    }
    ::Display* get() const { return display_; }

    void warp(int x, int y) {
        XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
        XSync(display_, False);
    }
    std::pair<int, int> pointer() {
        ::Window root = 0;
        ::Window child = 0;
        int x = 0, y = 0, window_x = 0, window_y = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &window_x, &window_y,
                      &mask);
        return {x, y};
    }

  private:
    ::Display* display_;
};

asio::awaitable<void> real_wait(platform::Clock::Duration duration) {
    co_await Runtime::sleep_for(duration);
}

// The manager as the application builds it, with the events it emits kept for the test.
class RealKeepAwake {
  public:
    explicit RealKeepAwake(std::shared_ptr<platform::Platform> platform) {
        KeepAwakeServices services;
        services.platform = std::move(platform);
        services.clock = std::make_shared<platform::SteadyClock>();
        services.random = thread_random_source();
        services.wall_clock = [] { return std::chrono::system_clock::now(); };
        services.emit = [this](std::string_view event, std::string_view) {
            std::lock_guard lock(mutex_);
            events_.emplace_back(event);
            changed_.notify_all();
        };
        services.wait = real_wait;
        services.executor = runtime_.workers();
        manager = std::make_unique<KeepAwakeManager>(std::move(services));
    }
    ~RealKeepAwake() { runtime_.shutdown(); }

    bool wait_for(std::string_view event) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] {
            return std::find(events_.begin(), events_.end(), event) != events_.end();
        });
    }

    std::unique_ptr<KeepAwakeManager> manager;

  private:
    Runtime runtime_{RuntimeOptions{2, 1}};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

const KeepAwakeConfig until_stopped_with_both{
    {KeepAwakeDurationKind::UntilStopped, 0, {}}, true, true, 1, 40};

TEST(KeepAwakeX11, AMovementLeavesThePointerWhereItWas) {
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    Display display;
    ASSERT_NE(display.get(), nullptr);
    platform::SteadyClock clock;
    auto random = thread_random_source();
    struct Case {
        int x;
        int y;
    };
    // The middle of the screen, and corners where the move is held on the display.
    for (const auto& c : {Case{640, 512}, Case{0, 0}, Case{1279, 1023}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        display.warp(c.x, c.y);
        ASSERT_TRUE(nudge_pointer(*platform, clock, *random, 40));
        EXPECT_EQ(display.pointer(), std::make_pair(c.x, c.y));
    }
}

TEST(KeepAwakeX11, TheAssertionIsHeldThroughTheSessionsScreenSaverServiceWhileActive) {
    testing::FakeBusService service("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                    testing::screen_saver_interface);
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    Display display;
    display.warp(300, 200);
    RealKeepAwake keep_awake(platform);

    ASSERT_TRUE(keep_awake.manager->start(until_stopped_with_both));
    ASSERT_TRUE(keep_awake.wait_for("keep-awake-tick"));
    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("Inhibit(", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find("'Pelliquart Keep-Awake'"), std::string::npos) << calls[0];

    ASSERT_TRUE(keep_awake.manager->stop());
    EXPECT_EQ(service.calls().size(), 2u);
    EXPECT_EQ(service.calls().back(), "UnInhibit(4242,)");
    ASSERT_TRUE(keep_awake.wait_for("keep-awake-stopped"));
    EXPECT_FALSE(keep_awake.manager->status().active);
    EXPECT_EQ(service.calls().size(), 2u) << "the ending task asks nothing more of the service";
    EXPECT_EQ(display.pointer(), std::make_pair(300, 200));
}

TEST(KeepAwakeX11, ARefusalOfTheScreenSaverServiceIsReportedWithItsDBusName) {
    testing::FakeBusService service("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                    testing::screen_saver_interface);
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    RealKeepAwake keep_awake(platform);
    const KeepAwakeConfig assertion_only{{KeepAwakeDurationKind::UntilStopped, 0, {}}, false, true, 30, 5};
    ASSERT_TRUE(keep_awake.manager->start(assertion_only));
    service.refuse("UnInhibit", "org.freedesktop.DBus.Error.AccessDenied");
    const auto stopped = keep_awake.manager->stop();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(),
              "Failed to release power assertion: IOPMAssertionRelease failed with error code "
              "org.freedesktop.DBus.Error.AccessDenied (refused by the test)");
    EXPECT_TRUE(keep_awake.manager->stop()) << "the refused assertion is not tried again";
    EXPECT_FALSE(keep_awake.manager->status().active);
}

// Whether the X server's screen saver came on, having been given `idle` to do so.
bool saver_comes_on(::Display* display, std::chrono::milliseconds idle) {
    std::this_thread::sleep_for(idle);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const bool on = info->state == ScreenSaverOn;
    XFree(info);
    return on;
}

TEST(KeepAwakeX11, WithoutAScreenSaverServiceTheXScreenSaverIsHeldOff) {
    auto platform = open_platform();
    ASSERT_TRUE(platform);
    Display display;
    int event_base = 0, error_base = 0;
    ASSERT_TRUE(XScreenSaverQueryExtension(display.get(), &event_base, &error_base));
    // The saver comes on after one idle second.
    XSetScreenSaver(display.get(), 1, 0, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(display.get(), ScreenSaverReset);
    XSync(display.get(), False);

    RealKeepAwake keep_awake(platform);
    const KeepAwakeConfig assertion_only{{KeepAwakeDurationKind::UntilStopped, 0, {}}, false, true, 30, 5};
    ASSERT_TRUE(keep_awake.manager->start(assertion_only));
    EXPECT_FALSE(saver_comes_on(display.get(), 2500ms)) << "held off while keep-awake is active";

    ASSERT_TRUE(keep_awake.manager->stop());
    XForceScreenSaver(display.get(), ScreenSaverReset);
    XSync(display.get(), False);
    EXPECT_TRUE(saver_comes_on(display.get(), 2500ms)) << "the saver works again after the stop";
    XSetScreenSaver(display.get(), 0, 0, DefaultBlanking, DefaultExposures);
    XSync(display.get(), False);
}

}  // namespace
}  // namespace pelliquart::keep_awake
