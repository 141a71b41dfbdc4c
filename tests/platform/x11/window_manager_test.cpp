// The window stack and the accessibility backend under a real window manager (Openbox, started in the test's
// own X server), which puts every window into a frame of its own with a title bar, buttons and borders. Needs
// the X server and session bus of tests/support/run_in_x_session.sh. GoogleTest comes before the X headers,
// whose macros (None, Bool, ...) it cannot live with.
#include <gtest/gtest.h>

#include "platform/x11/atspi_accessibility.h"
#include "platform/x11/private/connection.h"
#include "platform/x11/private/window_stack.h"
#include "support/gtk_fixture_app.h"
#include "support/window_manager.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

namespace pelliquart::platform::x11 {
namespace {

using namespace std::chrono_literals;
using testing::framed;
using testing::start_window_manager;
using testing::WindowManager;

// The element at the point once the application has put its tree on the bus.
ElementRef element_reached_at(Accessibility& accessibility, Point point) {
    ElementRef element;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !element && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
        element = accessibility.element_at_point(point);
    }
    return element;
}

class UnderAWindowManager : public ::testing::Test {
  protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(start_window_manager(display, manager));
    }
    void TearDown() override {
        manager.reset();
        if (display) XCloseDisplay(display);
    }

    Display* display = nullptr;
    std::optional<WindowManager> manager;
};

// A click on a window manager's title bar goes to the window manager: it is not one on whatever window lies
// below the frame, nor on the framed window's contents.
TEST_F(UnderAWindowManager, ATitleBarOverAnotherWindowCapturesNothing) {
    testing::FixtureApp below({"--at", "300", "250"});
    const auto below_layout = testing::wait_until_ready(below);
    ASSERT_TRUE(below_layout);
    testing::FixtureApp above({"--at", "300", "300"});
    const auto above_layout = testing::wait_until_ready(above);
    ASSERT_TRUE(above_layout);
    const auto below_window = framed(display, below_layout->window);
    const auto above_window = framed(display, above_layout->window);
    ASSERT_TRUE(below_window && above_window);
    ASSERT_GT(above_window->client.y - above_window->frame.y, 4) << "the frame has a title bar";
    const Point title_bar = above_window->title_bar();
    ASSERT_TRUE(contains(below_window->client, title_bar)) << "the title bar lies over the other window";

    WindowStack stack(*open_display(""));
    const auto top = stack.top_window_at(title_bar);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->on_frame);
    EXPECT_EQ(top->pid, above.pid());

    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    // The framed window's contents answer, so that nothing below is no failure to reach the bus.
    const auto button = element_reached_at(accessibility, above_layout->button);
    ASSERT_TRUE(button);
    EXPECT_EQ(accessibility.pid(button), above.pid());

    const auto described = accessibility.describe_element_at_point(title_bar, 10, {});
    ASSERT_TRUE(described.has_value());
    EXPECT_FALSE(described->has_value());
    EXPECT_EQ(accessibility.element_at_point(title_bar), nullptr);
    EXPECT_EQ(accessibility.window_at_point(title_bar), Lookup<ScreenWindow>(std::nullopt));
    // Whose frame it is stays known, for playback to leave alone what it must not click.
    EXPECT_EQ(accessibility.process_at_point(title_bar), above.pid());
    // The framed window's own area is its window.
    const auto inside = accessibility.window_at_point(above_layout->button);
    ASSERT_TRUE(inside && *inside);
    EXPECT_EQ((*inside)->pid, above.pid());
    EXPECT_EQ((*inside)->window_class, "Pelliquart_gtk_fixture");
}

// A window of this process is known as this process's wherever a click would land on it, its frame included,
// and its application is listed under this process, so that playback can leave it alone.
TEST_F(UnderAWindowManager, ThisProcesssOwnWindowIsKnownByItsProcess) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), 600, 500);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
    gtk_container_add(GTK_CONTAINER(window), gtk_button_new_with_label("Own"));
    gtk_widget_show_all(window);
    const Window own = GDK_WINDOW_XID(gtk_widget_get_window(window));
    const auto own_window = framed(display, own, [] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    });
    ASSERT_TRUE(own_window);
    ASSERT_GT(own_window->client.y - own_window->frame.y, 4) << "the frame has a title bar";

    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    const Point inside{own_window->client.x + own_window->client.width / 2.0,
                       own_window->client.y + own_window->client.height / 2.0};
    // Asked from a worker while this thread serves the window, as the application's windows are served.
    auto lookups = std::async(std::launch::async, [&] {
        struct Outcome {
            std::optional<std::int32_t> inside;
            std::optional<std::int32_t> title_bar;
            std::optional<std::int32_t> window;
            bool listed = false;
        } outcome;
        outcome.inside = accessibility.process_at_point(inside);
        outcome.title_bar = accessibility.process_at_point(own_window->title_bar());
        if (auto seen = accessibility.window_at_point(inside); seen && *seen) outcome.window = (*seen)->pid;
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             !outcome.listed && std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(50ms)) {
            for (const auto& app : accessibility.applications()) {
                if (app.pid == getpid()) outcome.listed = true;
            }
        }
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

    EXPECT_EQ(outcome.inside, getpid());
    EXPECT_EQ(outcome.title_bar, getpid());
    EXPECT_EQ(outcome.window, getpid());
    EXPECT_TRUE(outcome.listed);
}

// GTK 4 goes on calling a minimised window showing: that the process shows another window does not make the
// minimised one's elements seen.
TEST_F(UnderAWindowManager, AnElementOfAMinimisedWindowIsNotOnScreenWhileItsProcessShowsAnother) {
    testing::FixtureApp gtk4({"--at", "320", "240", "--second-window"}, PELLIQUART_GTK4_FIXTURE);
    const auto layout = testing::wait_until_ready(gtk4);
    ASSERT_TRUE(layout);
    ASSERT_TRUE(framed(display, layout->window));
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    const auto button = element_reached_at(accessibility, layout->button);
    ASSERT_TRUE(button);
    EXPECT_EQ(accessibility.attribute(button, ElementAttribute::Title), "Count");
    EXPECT_EQ(accessibility.on_screen(button), true);

    ASSERT_EQ(std::system(("xdotool windowminimize --sync " + std::to_string(layout->window)).c_str()), 0);
    WindowStack stack(*open_display(""));
    const auto shown = stack.shown_windows_of(gtk4.pid());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().title, "GTK 4 fixture 2");
    EXPECT_EQ(accessibility.on_screen(button), false);
}

// A menu that pops up is a window of its own, placed past the window manager: a click on it is a click on its
// application.
TEST_F(UnderAWindowManager, APopUpMenuIsKnownByItsProcess) {
    testing::FixtureApp fixture({"--menu", "--at", "300", "300"});
    const auto menu = fixture.wait_for("menu ");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(testing::wait_until_ready(fixture));
    Point edit;
    std::istringstream(menu->substr(5)) >> edit.x >> edit.y;
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(int(edit.x)) + " " +
                           std::to_string(int(edit.y)) + " click 1")
                              .c_str()),
              0);
    const auto shown = fixture.wait_for("item ");
    ASSERT_TRUE(shown);
    Point item;
    std::istringstream(shown->substr(5)) >> item.x >> item.y;

    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    EXPECT_EQ(accessibility.process_at_point(item), fixture.pid());
}

// Qt appends the application's display name to every window's title, so that no X title is what the
// accessibility tree names the window: with two windows shown, each element is still found on the screen.
TEST_F(UnderAWindowManager, AQtApplicationsElementsAreOnScreenWhenItsTitlesCarryItsName) {
    testing::FixtureApp qt({"--display-name", "Suite", "--second-window", "--at", "200", "200"},
                           PELLIQUART_QT5_FIXTURE);
    const auto ready = qt.wait_for("ready ", std::chrono::seconds(20));
    ASSERT_TRUE(ready) << "the Qt fixture did not come up";
    std::istringstream words(ready->substr(6));
    unsigned long window = 0;
    Point field;
    Point button;
    words >> window >> field.x >> field.y >> button.x >> button.y;
    ASSERT_TRUE(words);
    ASSERT_TRUE(framed(display, window));
    WindowStack stack(*open_display(""));
    const auto shown = stack.shown_windows_of(qt.pid());
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& each : shown)
        EXPECT_TRUE(each.title.ends_with("Suite")) << each.title;

    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;
    const auto count = element_reached_at(accessibility, button);
    ASSERT_TRUE(count);
    EXPECT_EQ(accessibility.attribute(count, ElementAttribute::Title), "Count");
    EXPECT_EQ(accessibility.on_screen(count), true);
    EXPECT_TRUE(accessibility.frame(count).has_value());
}

}  // namespace
}  // namespace pelliquart::platform::x11
