// The X window stack as the user sees it: which top-level window is on top at a point, the client window that
// a window manager's frame holds, and what that client says of itself (its process, title and the invisible
// border a toolkit draws around it).
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_event.h"

namespace pelliquart::platform::x11 {

struct Extents {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

bool contains(const Extents& rect, Point point);

// The client window of a top-level window: where its application draws, and what it says of itself.
struct ClientWindow {
    std::optional<std::int32_t> pid;  // nothing when the window names none
    bool popup = false;               // placed by its application past the window manager: a menu, a list
    Extents client;                   // on the screen
    // The invisible border that a toolkit drawing its own decorations puts around the window (for its
    // shadow): left, right, top, bottom, where the window announces it.
    std::optional<std::array<int, 4>> border;
    std::string title;
    std::string window_class;  // WM_CLASS's class part
    // Found at a point of the window manager's frame around the client (its title bar, buttons or border),
    // where the window manager takes the input.
    bool on_frame = false;

    // Where the drawn window begins on the screen.
    Point origin() const;
    // Input to the invisible border goes to whatever lies below it.
    bool takes(Point point) const;
};

// What a process's windows say of the application they belong to; empty where none says it.
struct WindowNames {
    std::string reverse_dns;  // the toolkit's application id or desktop file name
    std::string window_class;
};

// Of the viewable windows of an application's process, the one that shows its window titled `title`: the
// one of that title; else, where the title is unknown or the toolkit titles the window otherwise than it
// names it, the only one that no other window of the application (`other_titles`, asked only then) is titled
// as. Nothing where none or several are left: a minimised window is not shown by its process's other window.
std::optional<ClientWindow> choose_shown_window(
    std::vector<ClientWindow> shown, const std::optional<std::string>& title,
    const std::function<std::vector<std::string>()>& other_titles);

// Reads the stack of one display; safe from any thread.
class WindowStack {
  public:
    // Takes over `display`, opened with `open_display`.
    explicit WindowStack(Display* display);
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;
    ~WindowStack();

    // Every viewable top-level window, the topmost first.
    // With `taking`, only the first of them that takes input at that point, read alone: a window manager's
    // frame takes it, while a toolkit's shadow border lets it through to the window below.
    std::vector<ClientWindow> viewable_windows(std::optional<Point> taking = std::nullopt);
    // The window that takes input at the point; nothing over the bare desktop.
    std::optional<ClientWindow> top_window_at(Point point);
    WindowNames names_of(std::int32_t pid);
    // The process's viewable top-level windows (pop-ups left out), the topmost first.
    std::vector<ClientWindow> shown_windows_of(std::int32_t pid);

  private:
    Window client_of(Window frame);
    std::optional<std::int32_t> window_pid(Window window);
    std::vector<Window> windows_of(std::int32_t pid);
    std::string class_of(Window window);

    std::mutex mutex_;  // the X connection's
    Display* display_;
    Atom pid_atom_ = 0;
    Atom gtk_id_atom_ = 0;
    Atom desktop_file_atom_ = 0;
    Atom utf8_atom_ = 0;
    Atom net_name_atom_ = 0;
    Atom wm_state_atom_ = 0;
    Atom frame_extents_atom_ = 0;
};

}  // namespace pelliquart::platform::x11
