// Test helper: Openbox, a real window manager, on the test's own display, with the keyboard focus given on
// a click or following the pointer, or no window manager at all; and the frames it puts around windows.
// Needs the X server of tests/support/run_in_x_session.sh. Include it after GoogleTest, whose names the X
// headers' macros (None, Bool, ...) break.
#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/private/window_stack.h"
#include "support/line_child.h"
#include "support/temporary_directory.h"

namespace pelliquart::testing {

using platform::Point;
using platform::x11::Extents;

// How the desktop gives out the keyboard focus: on a click (Openbox as it comes), to whatever window the
// pointer enters (Openbox told so), or not at all (no window manager: the server's own rule, the focus
// staying where a client put it or following the pointer while it is PointerRoot).
enum class Desk { ClickToFocus, FocusFollowsMouse, NoWindowManager };

inline const char* desk_name(Desk desk) {
    switch (desk) {
        case Desk::ClickToFocus:
            return "click to focus";
        case Desk::FocusFollowsMouse:
            return "focus follows the mouse";
        case Desk::NoWindowManager:
            return "no window manager";
    }
    return "";
}

// Openbox on the test's display, until the test ends.
class WindowManager {
  public:
    explicit WindowManager(Desk desk = Desk::ClickToFocus) : process_(arguments(desk, config_)) {}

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

    // Openbox's usual settings (its bindings: a press on a title bar raises and moves its window) with the
    // focus following the pointer at once, so that a window the pointer enters is focused without a delay.
    static std::vector<std::string> arguments(Desk desk, const TemporaryDirectory& config) {
        std::vector<std::string> argv = {path_of("openbox"), "--sm-disable"};
        if (desk != Desk::FocusFollowsMouse) return argv;
        const std::string focus =
            "<focus><focusNew>yes</focusNew><followMouse>yes</followMouse><focusLast>yes</focusLast>"
            "<underMouse>no</underMouse><focusDelay>0</focusDelay><raiseOnFocus>no</raiseOnFocus></focus>";
        std::string settings;
        for (const gchar* const* folder = g_get_system_config_dirs(); *folder && settings.empty(); ++folder) {
            std::ifstream system(std::string(*folder) + "/openbox/rc.xml");
            std::stringstream text;
            text << system.rdbuf();
            settings = text.str();
        }
        const std::regex section("<focus>[\\s\\S]*?</focus>");
        settings = std::regex_search(settings, section)
                       ? std::regex_replace(settings, section, focus, std::regex_constants::format_first_only)
                       : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">" +
                             focus + "</openbox_config>\n";
        const auto path = (config.path() / "rc.xml").string();
        std::ofstream(path) << settings;
        argv.insert(argv.end(), {"--config-file", path});
        return argv;
    }

    TemporaryDirectory config_;  // before the process that reads it
    LineChild process_;
};

// Starts `manager` on the display, once the mark that an ended window manager leaves on the root window is
// cleared; whether it runs.
inline bool start_window_manager(Display* display, std::optional<WindowManager>& manager,
                                 Desk desk = Desk::ClickToFocus) {
    XDeleteProperty(display, DefaultRootWindow(display),
                    XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
    XSync(display, False);
    manager.emplace(desk);
    return manager->wait_until_running(display);
}

// Ends the window manager that runs, if one does, and gives the display `desk`: with Openbox, once it
// manages the display; without a window manager, with the lists an ended one leaves on the root window
// taken off and the focus following the pointer (PointerRoot), the server's own state before anyone set it.
// Whether it is so.
inline bool enter_desk(Display* display, std::optional<WindowManager>& manager, Desk desk) {
    manager.reset();
    if (desk != Desk::NoWindowManager) return start_window_manager(display, manager, desk);
    for (const char* mark : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST",
                             "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW"})
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, mark, False));
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    return true;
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

// The window once it shows: framed by the window manager where one runs, else mapped on its own. Its
// place; `between` as for `framed`.
inline std::optional<Extents> shown(Display* display, Window window, Desk desk,
                                    const std::function<void()>& between = {}) {
    if (desk != Desk::NoWindowManager) {
        const auto at = framed(display, window, between);
        if (!at) return std::nullopt;
        return at->client;
    }
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (between) between();
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
        if (attributes.map_state == IsViewable) return on_screen(display, window);
    }
    return std::nullopt;
}

}  // namespace pelliquart::testing
