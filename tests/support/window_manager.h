// Test helper: Openbox, a real window manager, on the test's own display, and the frames it puts around
// windows. Needs the X server of tests/support/run_in_x_session.sh. Include it after GoogleTest, whose names
// the X headers' macros (None, Bool, ...) break.
#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/x11/private/window_stack.h"
#include "support/line_child.h"

namespace pelliquart::testing {

using platform::Point;
using platform::x11::Extents;

// Openbox on the test's display, until the test ends.
class WindowManager {
  public:
    WindowManager() : process_({path_of("openbox"), "--sm-disable"}) {}

    // Whether it manages the display: it announces itself on the root window.
    bool wait_until_running(Display* display) {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool set =
                XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                   &type, &format, &count, &after, &data) == Success &&
                count > 0;
            if (data) XFree(data);
            if (set) return true;
        }
        return false;
    }

  private:
    static std::string path_of(const char* program) {
        gchar* path = g_find_program_in_path(program);
        std::string found = path ? path : program;
        g_free(path);
        return found;
    }

    LineChild process_;
};

// Starts `manager` on the display, once the mark that an ended window manager leaves on the root window is
// cleared; whether it runs.
inline bool start_window_manager(Display* display, std::optional<WindowManager>& manager) {
    XDeleteProperty(display, DefaultRootWindow(display),
                    XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
    XSync(display, False);
    manager.emplace();
    return manager->wait_until_running(display);
}

// A window on the screen, and the frame the window manager put around it.
struct Framed {
    Extents client;
    Extents frame;
    // The middle of the title bar.
    Point title_bar() const { return {frame.x + frame.width / 2.0, frame.y + (client.y - frame.y) / 2.0}; }
};

inline Extents on_screen(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

// The window once the window manager has framed it: its frame is the child of the root that holds it.
// `between`: run between two looks, as this process's own main loop must for its own window to be shown.
inline std::optional<Framed> framed(Display* display, Window window,
                                    const std::function<void()>& between = {}) {
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (between) between();
        Window top = window;
        for (;;) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, top, &root, &parent, &children, &count)) return std::nullopt;
            if (children) XFree(children);
            if (parent == root) break;
            top = parent;
        }
        Framed found{on_screen(display, window), on_screen(display, top)};
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, top, &attributes);
        if (top != window && attributes.map_state == IsViewable) return found;
    }
    return std::nullopt;
}

}  // namespace pelliquart::testing
