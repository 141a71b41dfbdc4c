// AT-SPI2 backend of the accessibility interface. libatspi is not safe to call from several threads at once,
// so every call into it (and into this backend's own X connection) happens under one mutex; each D-Bus call
// it makes is limited to one second, so a hung application costs a caller at most that per call.
#include "platform/x11/atspi_accessibility.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atspi/atspi.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

#include "platform/x11/accessibility_roles.h"
#include "platform/x11/private/connection.h"

namespace pelliquart::platform::x11 {
namespace {

// 1 s: a responsive application answers in well under a millisecond; anything slower is stuck.
constexpr int call_limit_ms = 1000;
// How deep the descent to the element at a point goes before it settles for what it has.
constexpr int max_descent = 64;
// Children looked at when an element does not answer a hit test itself; larger lists are data views whose
// rows answer hit tests on their own.
constexpr int max_children_scanned = 512;

// The connection to the accessibility bus is made at the first call, not at start-up: reaching the bus may
// start its daemons, and most sessions of the application never record or play a click on an element.
bool bus_reachable() {
    static std::once_flag initialised;
    static bool reachable = false;
    std::call_once(initialised, [] {
        // 0: connected now, 1: this process was connected already.
        const int result = atspi_init();
        reachable = result == 0 || result == 1;
        atspi_set_timeout(call_limit_ms, call_limit_ms);
    });
    return reachable;
}

class AtspiElement final : public AccessibleElement {
  public:
    explicit AtspiElement(AtspiAccessible* object) : object_(object) {}
    ~AtspiElement() override { g_object_unref(object_); }
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;
    AtspiAccessible* object() const { return object_; }

  private:
    AtspiAccessible* object_;
};

// Takes ownership of `object` (may be null).
ElementRef wrap(AtspiAccessible* object) {
    if (!object) return nullptr;
    return std::make_shared<AtspiElement>(object);
}

AtspiAccessible* unwrap(const ElementRef& element) {
    auto* own = dynamic_cast<AtspiElement*>(element.get());
    return own ? own->object() : nullptr;
}

// Frees the error of a failed call; answers whether there was one.
bool failed(GError*& error) {
    if (!error) return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

std::optional<std::string> take_text(gchar* text, GError*& error) {
    const bool had_error = failed(error);
    if (!text) return std::nullopt;
    std::string value(text);
    g_free(text);
    if (had_error || value.empty()) return std::nullopt;
    return value;
}

std::string role_name(AtspiRole role) {
    gchar* name = atspi_role_get_name(role);
    if (!name) return {};
    std::string value(name);
    g_free(name);
    return value;
}

bool contains(const AtspiRect& rect, Point point) {
    return rect.width > 0 && rect.height > 0 && point.x >= rect.x && point.y >= rect.y &&
           point.x < double(rect.x) + rect.width && point.y < double(rect.y) + rect.height;
}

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

std::string executable_name(std::int32_t pid) {
    std::array<char, PATH_MAX> buffer{};
    const auto path = "/proc/" + std::to_string(pid) + "/exe";
    const auto length = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::string_view target(buffer.data(), static_cast<std::size_t>(length));
    const auto slash = target.rfind('/');
    if (slash != std::string_view::npos) target.remove_prefix(slash + 1);
    return std::string(target);
}

class AtspiAccessibility final : public Accessibility {
  public:
    explicit AtspiAccessibility(Display* display) : display_(display) {
        pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
        gtk_id_atom_ = XInternAtom(display_, "_GTK_APPLICATION_ID", False);
        desktop_file_atom_ = XInternAtom(display_, "_KDE_NET_WM_DESKTOP_FILE", False);
        utf8_atom_ = XInternAtom(display_, "UTF8_STRING", False);
    }
    ~AtspiAccessibility() override { close_display(display_); }

    ElementRef element_at_point(Point point) override {
        std::lock_guard lock(mutex_);
        if (!bus_reachable()) return nullptr;
        const auto owner = top_window_pid(point);
        AtspiAccessible* window = window_at(point, owner);
        // An application whose windows name another process (a sandbox, a helper) is still found by its
        // extents.
        if (!window && owner) window = window_at(point, std::nullopt);
        if (!window) return nullptr;
        return wrap(descend(window, point));
    }

    std::optional<std::string> attribute(const ElementRef& element, ElementAttribute name) override {
        std::lock_guard lock(mutex_);
        AtspiAccessible* object = unwrap(element);
        if (!object) return std::nullopt;
        GError* error = nullptr;
        switch (name) {
            case ElementAttribute::Role:
                return read_role(object);
            case ElementAttribute::Subrole: {
                const AtspiRole role = atspi_accessible_get_role(object, &error);
                if (failed(error)) return std::nullopt;
                return ax_subrole(role_name(role));
            }
            case ElementAttribute::Title:
                return take_text(atspi_accessible_get_name(object, &error), error);
            case ElementAttribute::Description:
                return take_text(atspi_accessible_get_description(object, &error), error);
            case ElementAttribute::Identifier:
                return take_text(atspi_accessible_get_accessible_id(object, &error), error);
        }
        return std::nullopt;
    }

    ElementRef parent(const ElementRef& element) override {
        std::lock_guard lock(mutex_);
        AtspiAccessible* object = unwrap(element);
        if (!object) return nullptr;
        GError* error = nullptr;
        AtspiAccessible* parent = atspi_accessible_get_parent(object, &error);
        if (failed(error)) {
            if (parent) g_object_unref(parent);
            return nullptr;
        }
        // The desktop above the applications is not an element of any application.
        if (parent && atspi_accessible_get_role(parent, nullptr) == ATSPI_ROLE_DESKTOP_FRAME) {
            g_object_unref(parent);
            return nullptr;
        }
        return wrap(parent);
    }

    std::vector<ElementRef> children(const ElementRef& element) override {
        std::lock_guard lock(mutex_);
        std::vector<ElementRef> list;
        AtspiAccessible* object = unwrap(element);
        if (!object) return list;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(object, &error);
        if (failed(error)) return list;
        for (gint index = 0; index < count; ++index) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, &error);
            if (failed(error)) {
                if (child) g_object_unref(child);
                break;
            }
            if (child) list.push_back(wrap(child));
        }
        return list;
    }

    std::optional<Rect> frame(const ElementRef& element) override {
        std::lock_guard lock(mutex_);
        AtspiAccessible* object = unwrap(element);
        if (!object) return std::nullopt;
        auto extents = screen_extents(object);
        if (!extents) return std::nullopt;
        return Rect{double(extents->x), double(extents->y), double(extents->width), double(extents->height)};
    }

    std::optional<std::int32_t> pid(const ElementRef& element) override {
        std::lock_guard lock(mutex_);
        AtspiAccessible* object = unwrap(element);
        if (!object) return std::nullopt;
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(object, &error);
        if (failed(error) || pid == 0) return std::nullopt;
        return static_cast<std::int32_t>(pid);
    }

    std::vector<AccessibleApplication> applications() override {
        std::lock_guard lock(mutex_);
        std::vector<AccessibleApplication> list;
        if (!bus_reachable()) return list;
        for (AtspiAccessible* app : application_objects()) {
            GError* error = nullptr;
            const guint pid = atspi_accessible_get_process_id(app, &error);
            if (failed(error) || pid == 0) {
                g_object_unref(app);
                continue;
            }
            list.push_back({static_cast<std::int32_t>(pid), wrap(app)});
        }
        return list;
    }

    std::optional<std::string> application_id(std::int32_t pid) override {
        std::string reverse_dns;
        std::string window_class;
        {
            std::lock_guard lock(mutex_);
            for (const Window window : windows_of(pid)) {
                if (reverse_dns.empty()) reverse_dns = read_utf8(display_, window, gtk_id_atom_, utf8_atom_);
                if (reverse_dns.empty()) {
                    reverse_dns = read_utf8(display_, window, desktop_file_atom_, utf8_atom_);
                }
                if (window_class.empty()) {
                    XClassHint hint{};
                    if (XGetClassHint(display_, window, &hint)) {
                        if (hint.res_class) window_class = hint.res_class;
                        if (hint.res_name) XFree(hint.res_name);
                        if (hint.res_class) XFree(hint.res_class);
                    }
                }
            }
            XSync(display_, False);
            take_x_error(display_);
        }
        return choose_application_id(reverse_dns, window_class, executable_name(pid));
    }

  private:
    std::optional<std::string> read_role(AtspiAccessible* object) {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(object, &error);
        if (failed(error) || role == ATSPI_ROLE_INVALID) return std::nullopt;
        const std::string name = role_name(role);
        RoleContext context{.role = name};
        std::string parent_name;
        if (role == ATSPI_ROLE_MENU) {
            AtspiAccessible* parent = atspi_accessible_get_parent(object, &error);
            if (!failed(error) && parent) parent_name = role_name(atspi_accessible_get_role(parent, nullptr));
            if (parent) g_object_unref(parent);
            context.parent_role = parent_name;
        }
        if (role == ATSPI_ROLE_TOGGLE_BUTTON || role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_TEXT ||
            role == ATSPI_ROLE_ENTRY) {
            if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
                context.multi_line = atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
                context.expandable = atspi_state_set_contains(states, ATSPI_STATE_EXPANDABLE);
                context.editable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
                g_object_unref(states);
            }
        }
        return ax_role(context);
    }

    std::optional<AtspiRect> screen_extents(AtspiAccessible* object) {
        AtspiComponent* component = atspi_accessible_get_component_iface(object);
        if (!component) return std::nullopt;
        GError* error = nullptr;
        AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        if (failed(error) || !rect) {
            if (rect) g_free(rect);
            return std::nullopt;
        }
        const AtspiRect value = *rect;
        g_free(rect);
        return value;
    }

    bool showing(AtspiAccessible* object) {
        AtspiStateSet* states = atspi_accessible_get_state_set(object);
        if (!states) return false;
        const bool visible = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        g_object_unref(states);
        return visible;
    }

    // Each application with a reference the caller releases.
    std::vector<AtspiAccessible*> application_objects() {
        std::vector<AtspiAccessible*> list;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return list;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(desktop, &error);
        if (!failed(error)) {
            for (gint index = 0; index < count; ++index) {
                AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, index, &error);
                if (failed(error) || !app) {
                    if (app) g_object_unref(app);
                    continue;
                }
                list.push_back(app);
            }
        }
        g_object_unref(desktop);
        return list;
    }

    // The process of the topmost viewable top-level window at the point; nothing when that window names none.
    std::optional<std::int32_t> top_window_pid(Point point) {
        const auto windows = child_windows(display_, DefaultRootWindow(display_));
        std::optional<std::int32_t> found;
        for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, *window, &attributes)) continue;
            if (attributes.map_state != IsViewable) continue;
            if (point.x < attributes.x || point.y < attributes.y ||
                point.x >= attributes.x + attributes.width || point.y >= attributes.y + attributes.height) {
                continue;
            }
            found = window_pid(*window);
            break;
        }
        XSync(display_, False);
        take_x_error(display_);
        return found;
    }

    // A window manager's frame holds the client window that names the process one level down.
    std::optional<std::int32_t> window_pid(Window window) {
        const auto own = read_cardinals(display_, window, pid_atom_, XA_CARDINAL);
        if (!own.empty() && own[0] > 0) return static_cast<std::int32_t>(own[0]);
        for (const Window child : child_windows(display_, window)) {
            const auto pid = read_cardinals(display_, child, pid_atom_, XA_CARDINAL);
            if (!pid.empty() && pid[0] > 0) return static_cast<std::int32_t>(pid[0]);
        }
        return std::nullopt;
    }

    std::vector<Window> windows_of(std::int32_t pid) {
        std::vector<Window> list;
        for (const Window window : child_windows(display_, DefaultRootWindow(display_))) {
            if (window_pid(window) != pid) continue;
            list.push_back(window);
            for (const Window child : child_windows(display_, window))
                list.push_back(child);
        }
        return list;
    }

    // The showing window of the application (of any application when the owner is unknown) that contains the
    // point; of several, the smallest, since menus and pop-ups lie over the window they came from.
    AtspiAccessible* window_at(Point point, std::optional<std::int32_t> owner) {
        AtspiAccessible* best = nullptr;
        double best_area = 0;
        for (AtspiAccessible* app : application_objects()) {
            GError* error = nullptr;
            const guint pid = atspi_accessible_get_process_id(app, &error);
            if (failed(error) || (owner && static_cast<std::int32_t>(pid) != *owner)) {
                g_object_unref(app);
                continue;
            }
            const gint count = atspi_accessible_get_child_count(app, &error);
            for (gint index = 0; !failed(error) && index < count; ++index) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(app, index, &error);
                if (!window) continue;
                const auto extents = screen_extents(window);
                const double area = extents ? double(extents->width) * extents->height : 0;
                if (extents && contains(*extents, point) && showing(window) && (!best || area < best_area)) {
                    if (best) g_object_unref(best);
                    best = window;
                    best_area = area;
                    continue;
                }
                g_object_unref(window);
            }
            g_object_unref(app);
        }
        return best;
    }

    // Takes `current`'s reference; answers the deepest element at the point with a reference of its own.
    // Where an element does not answer the hit test (web views stop early), its children's extents decide.
    AtspiAccessible* descend(AtspiAccessible* current, Point point) {
        for (int depth = 0; depth < max_descent; ++depth) {
            AtspiAccessible* next = hit_test(current, point);
            if (!next) next = child_by_extents(current, point);
            if (!next) break;
            g_object_unref(current);
            current = next;
        }
        return current;
    }

    AtspiAccessible* hit_test(AtspiAccessible* object, Point point) {
        AtspiComponent* component = atspi_accessible_get_component_iface(object);
        if (!component) return nullptr;
        GError* error = nullptr;
        AtspiAccessible* hit = atspi_component_get_accessible_at_point(component, static_cast<gint>(point.x),
                                                                       static_cast<gint>(point.y),
                                                                       ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        if (failed(error) || !hit) {
            if (hit) g_object_unref(hit);
            return nullptr;
        }
        if (hit == object) {
            g_object_unref(hit);
            return nullptr;
        }
        return hit;
    }

    // The last showing child whose extents hold the point: later children are drawn over earlier ones.
    AtspiAccessible* child_by_extents(AtspiAccessible* object, Point point) {
        GError* error = nullptr;
        const gint count = std::min(atspi_accessible_get_child_count(object, &error), max_children_scanned);
        if (failed(error)) return nullptr;
        for (gint index = count - 1; index >= 0; --index) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, &error);
            if (failed(error) || !child) {
                if (child) g_object_unref(child);
                continue;
            }
            const auto extents = screen_extents(child);
            if (extents && contains(*extents, point) && showing(child)) return child;
            g_object_unref(child);
        }
        return nullptr;
    }

    std::mutex mutex_;
    Display* display_;
    Atom pid_atom_ = 0;
    Atom gtk_id_atom_ = 0;
    Atom desktop_file_atom_ = 0;
    Atom utf8_atom_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<Accessibility>, std::string> open_atspi_accessibility(
    const std::string& display_name) {
    auto display = open_display(display_name);
    if (!display) return std::unexpected(display.error());
    return std::make_unique<AtspiAccessibility>(*display);
}

}  // namespace pelliquart::platform::x11
