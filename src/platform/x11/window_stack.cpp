#include "platform/x11/private/window_stack.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/x11/private/connection.h"

namespace pelliquart::platform::x11 {
namespace {

std::vector<unsigned long> read_cardinals(Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

std::string read_utf8(Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8) {
        value.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return value;
}

std::vector<Window> child_windows(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        list.assign(children, children + count);
    }
    if (children) XFree(children);
    return list;
}

}  // namespace

std::string WindowStack::class_of(Window window) {
    std::string window_class;
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
        if (hint.res_class) window_class = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return window_class;
}

bool contains(const Extents& rect, Point point) {
    return rect.width > 0 && rect.height > 0 && point.x >= rect.x && point.y >= rect.y &&
           point.x < double(rect.x) + rect.width && point.y < double(rect.y) + rect.height;
}

Point ClientWindow::origin() const {
    return {double(client.x + (border ? (*border)[0] : 0)), double(client.y + (border ? (*border)[2] : 0))};
}

bool ClientWindow::takes(Point point) const {
    if (!contains(client, point)) return false;
    if (!border) return true;
    const auto& [left, right, top, bottom] = *border;
    return contains(
        {client.x + left, client.y + top, client.width - left - right, client.height - top - bottom}, point);
}

std::optional<ClientWindow> choose_shown_window(
    std::vector<ClientWindow> shown, const std::optional<std::string>& title,
    const std::function<std::vector<std::string>()>& other_titles) {
    for (auto& window : shown) {
        if (title && window.title == *title) return std::move(window);
    }
    if (shown.size() > 1 || (title && !shown.empty())) {
        const auto others = other_titles();
        std::erase_if(shown, [&](const ClientWindow& window) {
            return !window.title.empty() &&
                   std::find(others.begin(), others.end(), window.title) != others.end();
        });
    }
    if (shown.size() != 1) return std::nullopt;
    return std::move(shown.front());
}

WindowStack::WindowStack(Display* display) : display_(display) {
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    gtk_id_atom_ = XInternAtom(display_, "_GTK_APPLICATION_ID", False);
    desktop_file_atom_ = XInternAtom(display_, "_KDE_NET_WM_DESKTOP_FILE", False);
    utf8_atom_ = XInternAtom(display_, "UTF8_STRING", False);
    net_name_atom_ = XInternAtom(display_, "_NET_WM_NAME", False);
    wm_state_atom_ = XInternAtom(display_, "WM_STATE", False);
    frame_extents_atom_ = XInternAtom(display_, "_GTK_FRAME_EXTENTS", False);
}

WindowStack::~WindowStack() {
    close_display(display_);
}

std::vector<ClientWindow> WindowStack::viewable_windows(std::optional<Point> taking) {
    std::lock_guard lock(mutex_);
    const Window root = DefaultRootWindow(display_);
    auto windows = child_windows(display_, root);
    std::vector<ClientWindow> list;
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, *window, &attributes)) continue;
        if (attributes.map_state != IsViewable) continue;
        if (taking && !contains({attributes.x, attributes.y, attributes.width, attributes.height}, *taking))
            continue;
        ClientWindow found;
        found.popup = attributes.override_redirect == True;
        const Window client = found.popup ? *window : client_of(*window);
        XWindowAttributes client_attributes = attributes;
        if (client != *window && !XGetWindowAttributes(display_, client, &client_attributes)) continue;
        int x = attributes.x;
        int y = attributes.y;
        Window child = 0;
        if (client != *window) XTranslateCoordinates(display_, client, root, 0, 0, &x, &y, &child);
        found.client = {x, y, client_attributes.width, client_attributes.height};
        const auto pid = read_cardinals(display_, client, pid_atom_, XA_CARDINAL);
        if (!pid.empty() && pid[0] > 0) found.pid = static_cast<std::int32_t>(pid[0]);
        if (!found.pid && client == *window) found.pid = window_pid(*window);
        const auto border = read_cardinals(display_, client, frame_extents_atom_, XA_CARDINAL);
        if (border.size() == 4) {
            found.border = {int(border[0]), int(border[1]), int(border[2]), int(border[3])};
        }
        found.title = read_utf8(display_, client, net_name_atom_, utf8_atom_);
        if (found.title.empty()) found.title = read_utf8(display_, client, XA_WM_NAME, XA_STRING);
        found.window_class = class_of(client);
        if (taking) {
            if (client != *window && !contains(found.client, *taking)) {
                found.on_frame = true;
            } else if (!found.takes(*taking)) {
                continue;
            }
        }
        list.push_back(std::move(found));
        if (taking) break;
    }
    XSync(display_, False);
    take_x_error(display_);
    return list;
}

std::optional<ClientWindow> WindowStack::top_window_at(Point point) {
    auto windows = viewable_windows(point);
    if (windows.empty()) return std::nullopt;
    return std::move(windows.front());
}

WindowNames WindowStack::names_of(std::int32_t pid) {
    WindowNames names;
    std::lock_guard lock(mutex_);
    for (const Window window : windows_of(pid)) {
        if (names.reverse_dns.empty())
            names.reverse_dns = read_utf8(display_, window, gtk_id_atom_, utf8_atom_);
        if (names.reverse_dns.empty()) {
            names.reverse_dns = read_utf8(display_, window, desktop_file_atom_, utf8_atom_);
        }
        if (names.window_class.empty()) names.window_class = class_of(window);
    }
    XSync(display_, False);
    take_x_error(display_);
    return names;
}

std::vector<ClientWindow> WindowStack::shown_windows_of(std::int32_t pid) {
    auto windows = viewable_windows();
    std::erase_if(windows, [&](const ClientWindow& window) { return window.pid != pid || window.popup; });
    return windows;
}

// A window manager's frame holds the client window, the one that says what it is, below it.
Window WindowStack::client_of(Window frame) {
    if (!read_cardinals(display_, frame, wm_state_atom_, wm_state_atom_).empty()) return frame;
    for (const Window child : child_windows(display_, frame)) {
        if (!read_cardinals(display_, child, wm_state_atom_, wm_state_atom_).empty()) return child;
        if (!read_cardinals(display_, child, pid_atom_, XA_CARDINAL).empty()) return child;
    }
    return frame;
}

// A window manager's frame holds the client window that names the process one level down.
std::optional<std::int32_t> WindowStack::window_pid(Window window) {
    const auto own = read_cardinals(display_, window, pid_atom_, XA_CARDINAL);
    if (!own.empty() && own[0] > 0) return static_cast<std::int32_t>(own[0]);
    for (const Window child : child_windows(display_, window)) {
        const auto pid = read_cardinals(display_, child, pid_atom_, XA_CARDINAL);
        if (!pid.empty() && pid[0] > 0) return static_cast<std::int32_t>(pid[0]);
    }
    return std::nullopt;
}

std::vector<Window> WindowStack::windows_of(std::int32_t pid) {
    std::vector<Window> list;
    for (const Window window : child_windows(display_, DefaultRootWindow(display_))) {
        if (window_pid(window) != pid) continue;
        list.push_back(window);
        for (const Window child : child_windows(display_, window))
            list.push_back(child);
    }
    return list;
}

}  // namespace pelliquart::platform::x11
