// AT-SPI2 backend of the accessibility interface, over the private connection of the bus unit.
#include "platform/x11/atspi_accessibility.h"

#include <X11/Xlib.h>
#include <atspi/atspi-constants.h>
#include <atspi/atspi-enum-types.h>
#include <gio/gio.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/utf8.h"
#include "platform/window_titles.h"
#include "platform/x11/accessibility_roles.h"
#include "platform/x11/private/atspi_bus.h"
#include "platform/x11/private/atspi_menu_items.h"
#include "platform/x11/private/atspi_readings.h"
#include "platform/x11/private/atspi_shown_on_bus.h"
#include "platform/x11/private/connection.h"
#include "platform/x11/private/property_items.h"
#include "platform/x11/private/window_stack.h"

namespace pelliquart::platform::x11 {
namespace {

using namespace atspi;

// How deep the descent to the element at a point goes before it settles for what it has.
constexpr int max_descent = 64;
// Children looked at when an element does not answer a hit test itself; larger lists are data views whose
// rows answer hit tests on their own.
constexpr int max_children_scanned = 512;

class BusElement final : public AccessibleElement {
  public:
    explicit BusElement(ObjectRef object) : object(std::move(object)) {}
    ObjectRef object;
};

ElementRef wrap(std::optional<ObjectRef> object) {
    if (!object) return nullptr;
    return std::make_shared<BusElement>(std::move(*object));
}

const ObjectRef* unwrap(const ElementRef& element) {
    auto* own = dynamic_cast<BusElement*>(element.get());
    return own ? &own->object : nullptr;
}

// How the elements of one window give their positions: on the screen, or relative to the window (GTK 4
// answers so whatever is asked), in which case `origin` is where the window's (0, 0) lies on the screen.
struct Placement {
    std::uint32_t coordinates = screen_coordinates;  // the coordinates to ask in
    Point origin;

    bool operator==(const Placement&) const = default;
    Point within(Point screen) const { return {screen.x - origin.x, screen.y - origin.y}; }
    Rect on_screen(const Extents& extents) const {
        return {extents.x + origin.x, extents.y + origin.y, double(extents.width), double(extents.height)};
    }
};

std::string role_name(std::uint32_t role) {
    GEnumClass* roles = static_cast<GEnumClass*>(g_type_class_ref(atspi_role_get_type()));
    std::string name;
    if (GEnumValue* value = g_enum_get_value(roles, static_cast<gint>(role))) {
        // "ATSPI_ROLE_PUSH_BUTTON" reads as "push button".
        name = value->value_nick;
        std::replace(name.begin(), name.end(), '-', ' ');
    }
    g_type_class_unref(roles);
    return name;
}

// The AX role of an element whose AT-SPI role is `role`; `parent_role` is asked only where the parent
// decides.
template <class ParentRole>
std::optional<std::string> ax_role_of(const ObjectRef& object, std::optional<std::uint32_t> role,
                                      ParentRole parent_role) {
    if (!role || *role == ATSPI_ROLE_INVALID) return std::nullopt;
    const std::string name = role_name(*role);
    RoleContext context{.role = name};
    std::string parent_name;
    // Whether a menu or menu item opens a menu from a menu bar: GTK calls those menus, Qt menu items.
    if (*role == ATSPI_ROLE_MENU || *role == ATSPI_ROLE_MENU_ITEM) {
        if (const std::optional<std::uint32_t> above = parent_role()) parent_name = role_name(*above);
        context.parent_role = parent_name;
    }
    if (*role == ATSPI_ROLE_TOGGLE_BUTTON || *role == ATSPI_ROLE_COMBO_BOX || *role == ATSPI_ROLE_TEXT ||
        *role == ATSPI_ROLE_ENTRY) {
        if (const auto states = states_of(object)) {
            context.multi_line = has_state(*states, ATSPI_STATE_MULTI_LINE);
            context.expandable = has_state(*states, ATSPI_STATE_EXPANDABLE);
            context.editable = has_state(*states, ATSPI_STATE_EDITABLE);
        }
    }
    return ax_role(context);
}

// The role a description reads of an element, with its parent's read through `readings` where it decides.
std::optional<std::string> ax_role_in(const ObjectRef& object, const Reading& reading, Readings& readings) {
    return ax_role_of(object, reading.role, [&]() -> std::optional<std::uint32_t> {
        if (!reading.parent) return std::nullopt;
        return readings.of(*reading.parent, ReadingDepth::Lineage).role;
    });
}

// The parent as a description climbs to it: nothing above an application element.
std::optional<ObjectRef> parent_below_desktop(const Reading& reading, Readings& readings) {
    auto parent = reading.parent;
    if (!parent || desktop_names().contains(*parent)) return std::nullopt;
    // Read as the climb reads an ancestor: unless it is the desktop, the climb reads it next.
    if (readings.of(*parent, ReadingDepth::Lineage).role == ATSPI_ROLE_DESKTOP_FRAME) {
        desktop_names().remember(*parent);
        return std::nullopt;
    }
    return parent;
}

// The process a window names; a pop-up names it itself, having no window manager's frame.
std::optional<std::int32_t> window_pid(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    std::optional<std::int32_t> pid;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &value) == Success &&
        value && format == 32 && count == 1) {
        pid = pid_item(*reinterpret_cast<unsigned long*>(value));
    }
    if (value) XFree(value);
    return pid;
}

std::string executable_name(std::int32_t pid) {
    std::array<char, PATH_MAX> buffer{};
    const auto path = "/proc/" + std::to_string(pid) + "/exe";
    const auto length = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::string_view target(buffer.data(), static_cast<std::size_t>(length));
    const auto slash = target.rfind('/');
    if (slash != std::string_view::npos) target.remove_prefix(slash + 1);
    // A file name is bytes, in whatever encoding it was made.
    return utf8_text(target);
}

// When the process started, in clock ticks since boot: a process id taken again by a later process starts
// later.
std::optional<unsigned long long> process_start(std::int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The command name in parentheses may hold blanks; the fields after it are counted from its end.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string skipped;
    for (int field = 3; field < 22 && fields >> skipped; ++field) {
    }
    unsigned long long start = 0;
    if (!(fields >> start)) return std::nullopt;
    return start;
}

// What a lookup asks of an application's window to tell whether it holds the point: none of it depends on
// the point, so it may be asked before the window is known to be the one.
struct WindowCalls {
    std::size_t on_screen;
    std::size_t in_window;
    std::size_t states;
    std::size_t name;
};

struct WindowAnswers {
    std::optional<Extents> on_screen;
    std::optional<Extents> in_window;
    std::optional<std::array<std::uint32_t, 2>> states;
    std::optional<std::string> name;
};

WindowCalls add_window_calls(CallBatch& batch, const ObjectRef& window) {
    return {batch.add(window, component_interface, "GetExtents", g_variant_new("(u)", screen_coordinates),
                      "((iiii))"),
            batch.add(window, component_interface, "GetExtents", g_variant_new("(u)", window_coordinates),
                      "((iiii))"),
            batch.add(window, accessible_interface, "GetState", nullptr, "(au)"),
            add_property(batch, window, "Name")};
}

WindowAnswers take_window_answers(CallBatch& batch, const WindowCalls& calls) {
    WindowAnswers answers{extents_from(batch.take(calls.on_screen)),
                          extents_from(batch.take(calls.in_window)), states_from(batch.take(calls.states)),
                          std::nullopt};
    if (GVariant* value = property_from(batch.take(calls.name))) {
        answers.name = non_empty_text(value);
        g_variant_unref(value);
    }
    return answers;
}

// An application's windows as one call listed them, with what was asked of some of them meanwhile.
struct AppWindows {
    ObjectRef app;
    std::vector<ObjectRef> windows;
    std::vector<std::pair<ObjectRef, WindowAnswers>> answered;
};

// Where the last description went: the application and its windows as listed, the window it lay in and how
// its elements gave their positions, and the elements its descent passed, the window first. Clicks land
// again and again in one window, on or beside the same controls: what the next description would ask of
// these, one level after another, is asked of them all at once, and each answer counts only where the
// lookup reaches the element it was asked of.
// An element of a descent that did not answer the hit test, and what its children's extents were asked of:
// its children, the notebook pages among them and what those pages held.
struct Fanned {
    ObjectRef object;
    std::vector<ObjectRef> children;
    std::vector<ObjectRef> pages;
    std::vector<ObjectRef> held;
};

struct Trail {
    ObjectRef app;
    std::vector<ObjectRef> windows;
    Placement placement;
    std::vector<ObjectRef> path;
    std::vector<Fanned> fanned;
};

// How long a description waits for an application's answer. An application answers in well under a
// millisecond, in tens of milliseconds on a busy machine; one silent for longer is busy with something else,
// most often with the very click described (a tool button that opens a document answers nothing until the
// document is open). Waiting out the full limit there would hold up the captures of the clicks after it; the
// description gives up instead, and the click is described again once the application has done.
constexpr int description_patience_ms = 250;

// How many children and held elements of one element a trail keeps to ask ahead: a larger fan is a data
// view, which a click elsewhere in the window would pay for in vain.
constexpr std::size_t max_fan_kept = 128;

class AtspiAccessibility final : public Accessibility {
  public:
    AtspiAccessibility(Display* display, std::string display_name)
        : stack_(display), display_name_(std::move(display_name)) {}

    ElementRef element_at_point(Point point) override { return wrap(locate(point, nullptr)); }

    // Each element is read once, role and properties together, and on the way down to the point while its
    // hit test is asked: the ancestors that the climb meets are mostly known by then.
    Lookup<DescribedElement> describe_element_at_point(Point point, int lineage_length,
                                                       std::stop_token cancel) override {
        AnswerPatience patience(description_patience_ms);
        const auto unanswered_before = unanswered_calls();
        Readings readings;
        auto object = locate(point, &readings);
        if (cancel.stop_requested()) return std::nullopt;
        // Nothing found where a call went unanswered is no proof that nothing is there, and what was found
        // may be where the descent stopped short of the point's element.
        if (unanswered_calls() != unanswered_before) return std::unexpected(NoAnswer{});
        if (!object) return std::nullopt;
        auto described = describe(std::move(*object), lineage_length, readings, cancel);
        if (unanswered_calls() != unanswered_before) return std::unexpected(NoAnswer{});
        return described;
    }

    std::optional<std::string> attribute(const ElementRef& element, ElementAttribute name) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        switch (name) {
            case ElementAttribute::Role:
                return read_role(*object);
            case ElementAttribute::Subrole: {
                const auto role = role_of(*object);
                if (!role) return std::nullopt;
                return ax_subrole(role_name(*role));
            }
            case ElementAttribute::Title:
                return text_property(*object, "Name");
            case ElementAttribute::Description:
                return text_property(*object, "Description");
            case ElementAttribute::Identifier:
                return text_property(*object, "AccessibleId");
        }
        return std::nullopt;
    }

    ElementRef parent(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return nullptr;
        auto parent = parent_of(*object);
        // The desktop above the applications is not an element of any application.
        if (!parent || desktop_names().contains(*parent)) return nullptr;
        if (role_of(*parent) == ATSPI_ROLE_DESKTOP_FRAME) {
            desktop_names().remember(*parent);
            return nullptr;
        }
        return wrap(std::move(parent));
    }

    std::vector<ElementRef> children(const ElementRef& element) override {
        std::vector<ElementRef> list;
        const ObjectRef* object = unwrap(element);
        if (!object) return list;
        const auto count = child_count(*object);
        for (int index = 0; count && index < *count; ++index) {
            auto child = child_at(*object, index);
            if (!child) break;
            list.push_back(wrap(std::move(child)));
        }
        return list;
    }

    std::optional<Rect> frame(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        Placement placement;
        if (const auto window = window_of(*object)) {
            const auto placed = placement_of(*window);
            if (!placed) return std::nullopt;
            placement = *placed;
        }
        const auto extents = extents_of(*object, placement.coordinates);
        if (!extents) return std::nullopt;
        return placement.on_screen(*extents);
    }

    std::optional<bool> on_screen(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        const auto states = states_of(*object);
        if (!states) return std::nullopt;
        if (!has_state(*states, ATSPI_STATE_VISIBLE)) return false;
        const auto window = window_of(*object);
        if (!window) return std::nullopt;
        if (*window != *object) {
            const auto window_states = states_of(*window);
            if (!window_states) return std::nullopt;
            if (has_state(*window_states, ATSPI_STATE_ICONIFIED) ||
                !has_state(*window_states, ATSPI_STATE_SHOWING))
                return false;
        }
        if (!has_state(*states, ATSPI_STATE_SHOWING)) {
            const auto placement = placement_of(*window);
            if (!placement || !shows_without_showing_state(*placement)) return false;
        }
        // A toolkit may go on calling a window showing after it was minimised or unmapped under it.
        return shown_client_of(*window).has_value();
    }

    Lookup<ScreenWindow> window_at_point(Point point) override {
        const auto top = stack_.top_window_at(point);
        // A click on a window manager's frame goes to the window manager, whichever window it frames.
        if (!top || top->on_frame) return std::nullopt;
        if (!top->popup) return screen_window(*top);
        // A menu or a list that pops up is not a window that a click can find again, but the application's
        // window it came from is, and the menu opens at the same place in it again: the topmost of its
        // process.
        if (!top->pid) return std::nullopt;
        for (const auto& window : stack_.viewable_windows()) {
            if (!window.popup && window.pid == top->pid) return screen_window(window);
        }
        return std::nullopt;
    }

    std::optional<std::int32_t> process_at_point(Point point) override {
        const auto top = stack_.top_window_at(point);
        if (!top) return std::nullopt;
        return top->pid;
    }

    std::vector<ScreenWindow> mapped_windows() override {
        std::vector<ScreenWindow> list;
        // Each process's application read once for all its windows, in one pass over the stack, where it is
        // not known from a moment ago.
        std::optional<std::map<std::int32_t, WindowNames>> names;
        for (const auto& window : stack_.viewable_windows()) {
            if (window.popup) continue;
            auto seen = screen_window(window, false);
            if (window.pid) {
                seen.application = known_application_id(*window.pid, [&] {
                    if (!names) names = stack_.names_by_process();
                    const auto own = names->find(*window.pid);
                    return own == names->end() ? WindowNames{} : own->second;
                });
            }
            list.push_back(std::move(seen));
        }
        return list;
    }

    std::optional<ScreenWindow> window_taking_point(Point point) override {
        const auto top = stack_.top_window_at(point);
        if (!top) return std::nullopt;
        return screen_window(*top, false);
    }

    std::optional<ScreenWindow> window_under_pointer() override {
        const auto top = stack_.window_under_pointer();
        if (!top) return std::nullopt;
        return screen_window(*top, false);
    }

    std::optional<ScreenWindow> keyboard_focus_window() override {
        const auto focused = stack_.keyboard_focus();
        if (!focused) return std::nullopt;
        return screen_window(*focused, false);
    }

    std::optional<ScreenWindow> window_showing(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        const auto window = window_of(*object);
        if (!window) return std::nullopt;
        const auto client = shown_client_of(*window);
        if (!client) return std::nullopt;
        return screen_window(*client, false);
    }

    std::vector<ElementRef> popup_menu_items(std::int32_t pid) override {
        std::vector<ElementRef> items;
        std::vector<Extents> popups;
        for (const auto& window : stack_.viewable_windows()) {
            if (window.popup && window.pid == pid) popups.push_back(window.client);
        }
        // Without a pop-up of its own shown, the process's menus are all folded: nothing to ask it.
        if (popups.empty()) return items;
        for (auto& [item, extents] : showing_menu_items(pid, application_objects())) {
            const Point centre{extents.x + extents.width / 2.0, extents.y + extents.height / 2.0};
            const bool in_popup = std::any_of(popups.begin(), popups.end(),
                                              [&](const Extents& popup) { return contains(popup, centre); });
            if (in_popup) items.push_back(wrap(std::move(item)));
        }
        return items;
    }

    bool raise_window(const ScreenWindow& window) override {
        return window.id != 0 && stack_.activate(window.id);
    }

    std::optional<bool> enabled(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        const auto states = states_of(*object);
        if (!states) return std::nullopt;
        // A toolkit marks an insensitive widget by leaving out both states.
        return has_state(*states, ATSPI_STATE_ENABLED) || has_state(*states, ATSPI_STATE_SENSITIVE);
    }

    std::optional<std::int32_t> pid(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        return pid_of(*object);
    }

    std::unique_ptr<PopupWatcher> watch_popups() override;

    std::vector<AccessibleApplication> applications() override {
        std::vector<AccessibleApplication> list;
        for (auto& app : application_objects()) {
            const auto pid = pid_of(app);
            if (!pid) continue;
            list.push_back({*pid, wrap(std::move(app))});
        }
        return list;
    }

    std::optional<std::string> application_id(std::int32_t pid) override {
        return known_application_id(pid, [&] { return stack_.names_of(pid); });
    }

  private:
    // What an element is at the point: whether it shows with its extents holding it, and, where asked, its
    // role.
    struct Seen {
        bool shows = false;
        bool role_asked = false;
        std::optional<std::uint32_t> role;
    };

    struct LookCalls {
        std::size_t extents;
        std::size_t states;
        std::optional<std::size_t> role;
    };

    // What tells how an element is seen at a point, in the coordinates of `placement`; with `deeper`, its
    // role too.
    static LookCalls add_look(CallBatch& batch, const ObjectRef& element, const Placement& placement,
                              bool deeper) {
        LookCalls calls{batch.add(element, component_interface, "GetExtents",
                                  g_variant_new("(u)", placement.coordinates), "((iiii))"),
                        batch.add(element, accessible_interface, "GetState", nullptr, "(au)"), std::nullopt};
        if (deeper) calls.role = batch.add(element, accessible_interface, "GetRole", nullptr, "(u)");
        return calls;
    }

    static Seen take_look(CallBatch& batch, const LookCalls& calls, Point point, const Placement& placement) {
        const auto extents = extents_from(batch.take(calls.extents));
        const auto states = states_from(batch.take(calls.states));
        Seen seen;
        seen.shows = extents && contains(*extents, point) && states &&
                     (has_state(*states, ATSPI_STATE_SHOWING) ||
                      (shows_without_showing_state(placement) && has_state(*states, ATSPI_STATE_VISIBLE)));
        if (calls.role) {
            seen.role_asked = true;
            seen.role = role_from(batch.take(*calls.role));
        }
        return seen;
    }

    // What was asked ahead of a descent at its point: lists of children, how elements were seen there, and
    // the readings of notebook pages.
    struct AskedAhead {
        std::vector<std::pair<ObjectRef, std::vector<ObjectRef>>> lists;
        std::vector<std::pair<ObjectRef, Seen>> seen;
        std::vector<std::pair<ObjectRef, Reading>> pages;

        const std::vector<ObjectRef>* list_of(const ObjectRef& object) const {
            for (const auto& [known, list] : lists) {
                if (known == object) return &list;
            }
            return nullptr;
        }
        const Seen* seen_of(const ObjectRef& object, bool deeper) const {
            for (const auto& [known, each] : seen) {
                if (known == object && (each.role_asked || !deeper)) return &each;
            }
            return nullptr;
        }
    };

    // What a descent was asked ahead, and where it goes as it goes.
    struct Descent {
        AskedAhead ahead;
        std::vector<ObjectRef> path;
        std::vector<Fanned> fanned;
    };

    // The element and its ancestors up to `lineage_length` levels, read through `readings`.
    std::optional<DescribedElement> describe(ObjectRef element, int lineage_length, Readings& readings,
                                             const std::stop_token& cancel) {
        std::optional<ObjectRef> object = std::move(element);
        DescribedElement described;
        described.element = wrap(*object);
        while (object) {
            // Of an ancestor, a lineage shows only its role and name.
            const Reading& reading =
                readings.of(*object, described.lineage.empty() ? ReadingDepth::Whole : ReadingDepth::Lineage);
            DescribedElement::Level level{wrap(*object), ax_role_in(*object, reading, readings),
                                          std::nullopt};
            if (level.role || described.lineage.empty()) level.title = reading.name;
            if (described.lineage.empty()) {
                if (reading.role) described.subrole = ax_subrole(role_name(*reading.role));
                if (!level.title) described.description = reading.description;
                described.identifier = reading.identifier;
                if (cancel.stop_requested()) return std::nullopt;
            }
            described.lineage.push_back(std::move(level));
            if (int(described.lineage.size()) >= lineage_length) break;
            object = parent_below_desktop(reading, readings);
            if (!object) described.reached_top = true;
        }
        return described;
    }

    // The pop-up window `popup` and the menu items or list rows it shows; nothing once it is no longer shown.
    // A menu's items are laid out around its mapping: until one lies inside it, it is read again a few times.
    // `announced`: the elements of the process that the bus told shown lately, the newest first: a toolkit
    // may hang its pop-ups below no application's window (Qt's context menus and lists).
    std::optional<ShownPopup> read_popup(
        Display* display, Window popup, int lineage_length, const std::stop_token& cancel,
        const std::function<std::vector<ObjectRef>(std::int32_t)>& announced = {}) {
        constexpr int max_reads = 8;
        constexpr std::size_t max_items = 64;
        ShownPopup shown;
        std::vector<PlacedMenuItem> inside;
        for (int read = 0; read < max_reads && !cancel.stop_requested(); ++read) {
            if (read > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
            XWindowAttributes attributes{};
            int x = 0;
            int y = 0;
            Window child = 0;
            const bool viewable =
                XGetWindowAttributes(display, popup, &attributes) && attributes.map_state == IsViewable &&
                XTranslateCoordinates(display, popup, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            XSync(display, False);
            if (take_x_error(display) != 0 || !viewable) return std::nullopt;
            shown.frame = {double(x), double(y), double(attributes.width), double(attributes.height)};
            if (read == 0) {
                shown.pid = window_pid(display, popup);
                if (!shown.pid) return shown;
                for (const auto& window : stack_.viewable_windows()) {
                    if (!window.popup && window.pid == shown.pid) {
                        shown.window = screen_window(window);
                        break;
                    }
                }
            }
            const Extents area{x, y, attributes.width, attributes.height};
            // An item counts where it shows inside the pop-up: a list's row may be told wider than its list.
            const auto keep_inside = [&](std::vector<PlacedMenuItem> items) {
                for (auto& placed : items) {
                    const int left = std::max(placed.extents.x, area.x);
                    const int top = std::max(placed.extents.y, area.y);
                    const int right = std::min(placed.extents.x + placed.extents.width, area.x + area.width);
                    const int bottom =
                        std::min(placed.extents.y + placed.extents.height, area.y + area.height);
                    if (right <= left || bottom <= top) continue;
                    // Most of it inside: an item of a menu beside this one may touch its edge.
                    if ((right - left) * 2 < placed.extents.width &&
                        (bottom - top) * 2 < placed.extents.height)
                        continue;
                    placed.extents = {left, top, right - left, bottom - top};
                    if (inside.size() < max_items) inside.push_back(std::move(placed));
                }
            };
            inside.clear();
            // The element the bus told shown where the pop-up is holds its items: read below it alone, as a
            // walk over an application of many elements (a long list beside the menus) may not reach them in
            // time, or at all.
            if (announced) keep_inside(showing_items_in(announced(*shown.pid), area));
            const auto apps = inside.empty() ? application_objects() : std::vector<ObjectRef>{};
            if (inside.empty()) keep_inside(showing_menu_items(*shown.pid, apps));
            // A list that pops up (a combo box's, a completion's) is a window of its application: its rows
            // are read there alone, never the rows of the window beneath it.
            if (inside.empty()) keep_inside(showing_list_items(*shown.pid, apps, area));
            if (!inside.empty()) break;
        }
        Readings readings;
        for (auto& [item, extents] : inside) {
            auto described = describe(item, lineage_length, readings, cancel);
            if (!described) return std::nullopt;
            shown.items.push_back(
                {{double(extents.x), double(extents.y), double(extents.width), double(extents.height)},
                 std::move(*described)});
        }
        return shown;
    }

    // A pop-over that `popover` draws inside its window and the items it shows; nothing once it is no longer
    // shown.
    std::optional<ShownPopup> read_popover(const ObjectRef& popover, int lineage_length,
                                           const std::stop_token& cancel) {
        constexpr std::size_t max_items = 64;
        // A pop-over slides into its place as it shows: it is read once it has come to rest.
        constexpr int max_reads = 16;
        const auto centre_of = [](const Extents& extents) {
            return Point{extents.x + extents.width / 2.0, extents.y + extents.height / 2.0};
        };
        // A menu in a window of its own is read as that window maps: known from where it first shows, it
        // is neither waited for nor asked again.
        const auto in_own_window = [&](const Extents& extents) {
            const auto top = stack_.top_window_at(centre_of(extents));
            return top && top->popup;
        };
        std::optional<Extents> extents;
        for (int read = 0; read < max_reads && !cancel.stop_requested(); ++read) {
            if (read > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const auto now = extents_of(popover, screen_coordinates);
            if (!now || now->width <= 0 || now->height <= 0) return std::nullopt;
            if (read == 0 && in_own_window(*now)) return std::nullopt;
            const bool resting = extents && now->x == extents->x && now->y == extents->y &&
                                 now->width == extents->width && now->height == extents->height;
            extents = now;
            if (resting) break;
        }
        if (!extents) return std::nullopt;
        ShownPopup shown;
        shown.drawn_inside = true;
        shown.frame = {double(extents->x), double(extents->y), double(extents->width),
                       double(extents->height)};
        shown.pid = pid_of(popover);
        if (!shown.pid) return shown;
        const Point centre = centre_of(*extents);
        if (in_own_window(*extents)) return std::nullopt;
        for (const auto& window : stack_.viewable_windows()) {
            if (window.popup || window.pid != shown.pid) continue;
            // The window it is drawn in; else the topmost of its process.
            if (!shown.window || contains(window.client, centre)) shown.window = screen_window(window);
            if (contains(window.client, centre)) break;
        }
        Readings readings;
        for (auto& [item, item_extents] : showing_items_below(popover)) {
            if (shown.items.size() >= max_items) break;
            const Point middle{item_extents.x + item_extents.width / 2.0,
                               item_extents.y + item_extents.height / 2.0};
            if (!contains(*extents, middle)) continue;
            auto described = describe(item, lineage_length, readings, cancel);
            if (!described) return std::nullopt;
            shown.items.push_back({{double(item_extents.x), double(item_extents.y),
                                    double(item_extents.width), double(item_extents.height)},
                                   std::move(*described)});
        }
        return shown;
    }

    std::optional<std::string> read_role(const ObjectRef& object) {
        return ax_role_of(object, role_of(object), [&]() -> std::optional<std::uint32_t> {
            const auto parent = parent_of(object);
            if (!parent) return std::nullopt;
            return role_of(*parent);
        });
    }

    // The element under the point. With `readings`, each element passed on the way down is read too, and the
    // lookup ends at the first call left unanswered: a description is then asked again later, and every
    // further round would wait for the same busy application.
    std::optional<ObjectRef> locate(Point point, Readings* readings) {
        const auto unanswered_before = unanswered_calls();
        const auto went_unanswered = [&] { return readings && unanswered_calls() != unanswered_before; };
        std::vector<ObjectRef> apps;
        std::vector<AppWindows> known;
        std::optional<ClientWindow> top;
        std::vector<std::pair<ObjectRef, Reading>> trail_read;
        std::optional<Placement> trail_placement;
        Descent descent;
        AskedAhead ahead;
        {
            // The list of applications is asked while the X server tells whose window is on top; the
            // connections already known to belong to that process are asked for their windows (and their
            // own element) in the same round, and their answers count where the list confirms them.
            CallBatch first;
            const auto listed = add_children(first, desktop);
            top = stack_.top_window_at(point);
            struct Guess {
                ObjectRef app;
                std::size_t windows;
                std::optional<ReadingCalls> reading;
            };
            std::vector<Guess> guesses;
            if (top && top->pid && !top->popup) {
                for (auto& name : process_by_connection().names_of(*top->pid)) {
                    ObjectRef app{std::move(name), application_path};
                    const auto windows = add_children(first, app);
                    std::optional<ReadingCalls> reading;
                    if (readings) reading = add_reading(first, app, ReadingDepth::Lineage);
                    guesses.push_back({std::move(app), windows, reading});
                }
            }
            // Where the last description went, if in one of these applications: its windows and its path
            // are asked in this round too.
            std::optional<Trail> trail;
            std::vector<WindowCalls> trail_windows;
            std::vector<std::pair<std::size_t, ReadingCalls>> trail_path;
            struct FanCalls {
                std::size_t children;
                std::vector<LookCalls> children_seen;
                std::vector<std::pair<std::size_t, ReadingCalls>> pages;  // their lists and readings
                std::vector<LookCalls> held_seen;
            };
            std::vector<FanCalls> trail_fans;
            if (readings) {
                std::lock_guard lock(trail_mutex_);
                if (trail_ && std::any_of(guesses.begin(), guesses.end(),
                                          [&](const Guess& guess) { return guess.app == trail_->app; }))
                    trail = trail_;
            }
            if (trail) {
                for (const auto& window : trail->windows)
                    trail_windows.push_back(add_window_calls(first, window));
                const Point within = trail->placement.within(point);
                for (const auto& object : trail->path) {
                    trail_path.emplace_back(first.add(object, component_interface, "GetAccessibleAtPoint",
                                                      hit_test_arguments(within, trail->placement), "((so))"),
                                            add_reading(first, object, trail_depth(object, trail->path)));
                }
                for (const auto& fan : trail->fanned) {
                    FanCalls& calls =
                        trail_fans.emplace_back(FanCalls{add_children(first, fan.object), {}, {}, {}});
                    for (const auto& child : fan.children)
                        calls.children_seen.push_back(add_look(first, child, trail->placement, true));
                    for (const auto& page : fan.pages)
                        calls.pages.emplace_back(add_children(first, page),
                                                 add_reading(first, page, ReadingDepth::Lineage));
                    for (const auto& held : fan.held)
                        calls.held_seen.push_back(add_look(first, held, trail->placement, false));
                }
            }
            apps = children_of(desktop, first.take(listed));
            // Over the bare desktop nothing is there, whatever windows that are not shown would say, and on
            // a window manager's frame no application's element is.
            if (!top || top->on_frame) return std::nullopt;
            // A menu that drops down from a menu bar or a button is a window of its own that the application
            // does not list among its windows: the window under it would answer for the menu's items.
            if (top->popup && top->pid) {
                if (auto item = menu_item_at(point, *top->pid, apps)) return item;
            }
            for (const auto& guess : guesses) {
                if (std::find(apps.begin(), apps.end(), guess.app) == apps.end()) continue;
                GVariant* reply = first.take(guess.windows);
                if (!reply) continue;  // asked again, one by one
                known.push_back({guess.app, children_from(reply), {}});
                g_variant_unref(reply);
                if (guess.reading) readings->put(guess.app, take_reading(first, *guess.reading));
                if (!trail || guess.app != trail->app) continue;
                for (std::size_t index = 0; index < trail->windows.size(); ++index) {
                    known.back().answered.emplace_back(trail->windows[index],
                                                       take_window_answers(first, trail_windows[index]));
                }
            }
            for (std::size_t index = 0; trail && index < trail->path.size(); ++index) {
                const auto& [hit, reading_calls] = trail_path[index];
                Reading reading = take_reading(first, reading_calls);
                reading.hit_asked = true;
                reading.hit = hit_from(trail->path[index], first.take(hit));
                trail_read.emplace_back(trail->path[index], std::move(reading));
            }
            for (std::size_t index = 0; trail && index < trail->fanned.size(); ++index) {
                const Fanned& fan = trail->fanned[index];
                const FanCalls& calls = trail_fans[index];
                const Point within = trail->placement.within(point);
                const auto listed = [&](const ObjectRef& object, std::size_t call) {
                    if (GVariant* reply = first.take(call)) {
                        ahead.lists.emplace_back(object, first_children(object, reply));
                    }
                };
                listed(fan.object, calls.children);
                for (std::size_t child = 0; child < fan.children.size(); ++child) {
                    ahead.seen.emplace_back(fan.children[child], take_look(first, calls.children_seen[child],
                                                                           within, trail->placement));
                }
                for (std::size_t page = 0; page < fan.pages.size(); ++page) {
                    listed(fan.pages[page], calls.pages[page].first);
                    ahead.pages.emplace_back(fan.pages[page], take_reading(first, calls.pages[page].second));
                }
                for (std::size_t held = 0; held < fan.held.size(); ++held) {
                    ahead.seen.emplace_back(
                        fan.held[held], take_look(first, calls.held_seen[held], within, trail->placement));
                }
            }
            if (trail) trail_placement = trail->placement;
        }
        if (went_unanswered()) return std::nullopt;
        auto window = window_at(point, *top, top->pid, readings, apps, known);
        if (went_unanswered()) return std::nullopt;
        // An application whose windows name another process (a sandbox, a helper) is still found, by the
        // window's title and place.
        if (!window && top->pid) window = window_at(point, *top, std::nullopt, readings, apps, known);
        if (!window) return std::nullopt;
        // The path asked ahead was asked at this point only where the window and its placement are the same.
        if (!trail_read.empty() && trail_read.front().first == window->window &&
            trail_placement == window->placement) {
            for (auto& [object, reading] : trail_read) {
                if (!readings->find(object)) readings->put(object, std::move(reading));
            }
            for (auto& [object, reading] : ahead.pages) {
                if (!readings->find(object)) readings->put(object, std::move(reading));
            }
            descent.ahead = std::move(ahead);
        }
        auto found =
            descend(window->window, point, window->placement, readings, readings ? &descent : nullptr);
        if (readings) {
            std::lock_guard lock(trail_mutex_);
            trail_ = Trail{std::move(window->app), std::move(window->app_windows), window->placement,
                           std::move(descent.path), std::move(descent.fanned)};
        }
        return control_around(std::move(found), readings);
    }

    // A process's application id, read from its windows' `names` unless it was read a moment ago: reading
    // it walks every top-level window, and a playback asks it for every window shown at every click.
    std::optional<std::string> known_application_id(std::int32_t pid,
                                                    const std::function<WindowNames()>& names) {
        const auto now = std::chrono::steady_clock::now();
        const auto started = process_start(pid);
        {
            std::lock_guard lock(application_ids_mutex_);
            const auto known = application_ids_.find(pid);
            if (known != application_ids_.end() && known->second.started == started &&
                now - known->second.read < application_id_lifetime)
                return known->second.id;
        }
        const auto read = names();
        auto id = choose_application_id(read.reverse_dns, read.window_class, executable_name(pid));
        std::lock_guard lock(application_ids_mutex_);
        // Processes come and go: the list keeps only what the next clicks of a playback may ask again.
        std::erase_if(application_ids_,
                      [&](const auto& entry) { return now - entry.second.read >= application_id_lifetime; });
        application_ids_[pid] = {id, now, started};
        return id;
    }

    // `with_application`: its application's id looked up too.
    ScreenWindow screen_window(const ClientWindow& window, bool with_application = true) {
        ScreenWindow seen = screen_window_of(window);
        if (window.pid && with_application) seen.application = application_id(*window.pid);
        return seen;
    }

    // An application's window and how its elements give their positions.
    struct PlacedWindow {
        ObjectRef window;
        Placement placement;
        ObjectRef app;                       // the application that lists it
        std::vector<ObjectRef> app_windows;  // and the windows that application lists
    };

    // The placement of an application's window that shows on the screen as `client`: a toolkit that answers
    // positions relative to its window gives the same extents whichever coordinates are asked. Its window
    // is drawn inside `client` past the invisible border, which is the same on each side where the window
    // does not announce it.
    static std::optional<Placement> placement_in(const ClientWindow& client, const Extents& on_screen,
                                                 const Extents& in_window) {
        if (on_screen.x != in_window.x || on_screen.y != in_window.y) return Placement{};
        if (in_window.width > client.client.width || in_window.height > client.client.height)
            return std::nullopt;
        // In 64 bits: the border and the extents are whatever other clients say.
        const auto drawn = client.inside_border();
        const double left = drawn ? std::int64_t(drawn->x) - client.client.x
                                  : (std::int64_t(client.client.width) - in_window.width) / 2;
        const double top = drawn ? std::int64_t(drawn->y) - client.client.y
                                 : (std::int64_t(client.client.height) - in_window.height) / 2;
        return Placement{
            window_coordinates,
            {double(client.client.x) + left - in_window.x, double(client.client.y) + top - in_window.y}};
    }

    // The application's window (any application's when the owner is unknown) that the X window on top at
    // the point shows. A window whose elements answer screen positions is known by its frame holding the
    // point; one that answers positions relative to itself by its size and title. Menus and pop-ups are
    // windows of their own over the window they came from: of several, the smallest. A window that is not
    // showing, or minimised, never counts. `known`: windows of some of the applications, asked for during
    // this lookup.
    std::optional<PlacedWindow> window_at(Point point, const ClientWindow& top,
                                          std::optional<std::int32_t> owner, Readings* readings,
                                          const std::vector<ObjectRef>& all_apps,
                                          const std::vector<AppWindows>& known) {
        std::vector<ObjectRef> apps;
        for (const auto& app : all_apps) {
            if (!owner || pid_of(app) == owner) apps.push_back(app);
        }
        std::vector<ObjectRef> windows;
        std::vector<std::size_t> app_of;  // the index in `apps` of each window's application
        std::vector<std::optional<WindowAnswers>> answers;
        {
            CallBatch batch;
            std::vector<std::optional<std::size_t>> lists;
            for (const auto& app : apps) {
                const bool asked = std::any_of(known.begin(), known.end(),
                                               [&](const AppWindows& windows) { return windows.app == app; });
                lists.push_back(asked ? std::nullopt : std::optional(add_children(batch, app)));
            }
            // The owner's application element is the top of whatever its windows hold.
            std::optional<ReadingCalls> app_reading;
            if (readings && owner && apps.size() == 1 && !readings->find(apps.front())) {
                app_reading = add_reading(batch, apps.front(), ReadingDepth::Lineage);
            }
            for (std::size_t index = 0; index < apps.size(); ++index) {
                if (!lists[index]) {
                    for (const auto& asked : known) {
                        if (asked.app != apps[index]) continue;
                        for (const auto& window : asked.windows) {
                            windows.push_back(window);
                            app_of.push_back(index);
                            const auto answered =
                                std::find_if(asked.answered.begin(), asked.answered.end(),
                                             [&](const auto& each) { return each.first == window; });
                            answers.push_back(answered == asked.answered.end()
                                                  ? std::nullopt
                                                  : std::optional(answered->second));
                        }
                    }
                    continue;
                }
                for (auto& window : children_of(apps[index], batch.take(*lists[index]))) {
                    windows.push_back(std::move(window));
                    app_of.push_back(index);
                    answers.push_back(std::nullopt);
                }
            }
            if (app_reading) readings->put(apps.front(), take_reading(batch, *app_reading));
        }
        {
            // Only what was not asked ahead.
            CallBatch batch;
            std::vector<std::optional<WindowCalls>> calls;
            for (std::size_t index = 0; index < windows.size(); ++index) {
                calls.push_back(answers[index] ? std::nullopt
                                               : std::optional(add_window_calls(batch, windows[index])));
            }
            for (std::size_t index = 0; index < windows.size(); ++index) {
                if (calls[index]) answers[index] = take_window_answers(batch, *calls[index]);
            }
        }
        std::optional<PlacedWindow> best;
        std::pair<TitleMatch, std::size_t> best_titled{TitleMatch::Unrelated, 0};
        double best_area = 0;
        for (std::size_t index = 0; index < windows.size(); ++index) {
            const auto& [on_screen, in_window, states, name] = *answers[index];
            if (!on_screen || !states || !has_state(*states, ATSPI_STATE_SHOWING) ||
                has_state(*states, ATSPI_STATE_ICONIFIED))
                continue;
            std::optional<Placement> placement;
            if (top.popup) {
                // A pop-up's own window is not among the application's: the window under it, in screen
                // positions, holds what it shows.
                if (contains(*on_screen, point)) placement = Placement{};
            } else if (in_window) {
                placement = placement_in(top, *on_screen, *in_window);
            }
            if (!placement) continue;
            const Extents& extents = placement->coordinates == screen_coordinates ? *on_screen : *in_window;
            if (!contains(extents, placement->within(point))) continue;
            // How well its name names the X window: a toolkit may append the application's name to it, and
            // of two names that both begin the title, the longer says more.
            const auto match =
                name && !top.title.empty() ? match_title(*name, top.title) : TitleMatch::Unrelated;
            const std::pair titled{match, match == TitleMatch::Unrelated ? 0 : name->size()};
            // Without its owner known, only a window that says it is this one counts.
            if (!owner && match != TitleMatch::Exact) continue;
            const double area = double(extents.width) * extents.height;
            if (!best || titled > best_titled || (titled == best_titled && area < best_area)) {
                std::vector<ObjectRef> siblings;
                for (std::size_t other = 0; other < windows.size(); ++other) {
                    if (app_of[other] == app_of[index]) siblings.push_back(windows[other]);
                }
                best = PlacedWindow{windows[index], *placement, apps[app_of[index]], std::move(siblings)};
                best_titled = titled;
                best_area = area;
            }
        }
        return best;
    }

    // Where an element does not answer the hit test (web views stop early, GTK 4 answers nothing for a widget
    // it has not put on the bus yet), its children's extents decide. With `readings`, each element is read in
    // the same batch as its hit test.
    // `descent`: where given, what was asked ahead of it, and where it goes is kept in it.
    ObjectRef descend(ObjectRef current, Point screen_point, const Placement& placement, Readings* readings,
                      Descent* descent = nullptr) {
        const Point point = placement.within(screen_point);
        const auto unanswered_before = unanswered_calls();
        if (readings) ask_along_trail(current, point, placement, *readings);
        // A description ends at the first call left unanswered (see locate).
        for (int depth = 0; depth < max_descent && !(readings && unanswered_calls() != unanswered_before);
             ++depth) {
            if (descent) descent->path.push_back(current);
            std::optional<ObjectRef> next;
            std::optional<int> child_count;
            const Reading* known = readings ? readings->find(current) : nullptr;
            if (known && known->hit_asked) {
                next = known->hit;
                child_count = known->child_count;
            } else if (readings && !known) {
                CallBatch batch;
                const auto hit = batch.add(current, component_interface, "GetAccessibleAtPoint",
                                           hit_test_arguments(point, placement), "((so))");
                const auto calls = add_reading(batch, current);
                next = hit_from(current, batch.take(hit));
                const Reading& reading = readings->put(current, take_reading(batch, calls));
                child_count = reading.child_count;
            } else {
                next = hit_from(current, call(current, component_interface, "GetAccessibleAtPoint",
                                              hit_test_arguments(point, placement), "((so))"));
            }
            if (!next) next = child_by_extents(current, point, placement, child_count, readings, descent);
            if (!next) break;
            current = std::move(*next);
        }
        return current;
    }

    // How deeply an element of a trail is read ahead: whole only where the trail ended, as a click again
    // where the last one went mostly ends there again; the others are passed on the way to it, and their
    // description, identifier and child count would be asked in vain.
    static ReadingDepth trail_depth(const ObjectRef& object, const std::vector<ObjectRef>& path) {
        return object == path.back() ? ReadingDepth::Whole : ReadingDepth::Lineage;
    }

    // The elements of the last description's descent from `from` down are asked their hit tests at `point`,
    // and read, all in one round: clicks land again and again in one window, on or beside the same
    // controls, and a descent level by level would pay a round trip per level. Each answer is the element's
    // own at this point, so a descent that leaves the trail takes none of it for the path it goes on, and
    // goes on level by level from where it left.
    void ask_along_trail(const ObjectRef& from, Point point, const Placement& placement, Readings& readings) {
        std::vector<ObjectRef> trail;
        {
            std::lock_guard lock(trail_mutex_);
            if (!trail_) return;
            const auto start = std::find(trail_->path.begin(), trail_->path.end(), from);
            trail.assign(start, trail_->path.end());
        }
        if (trail.empty()) return;
        struct Asked {
            const ObjectRef* object;
            std::size_t hit;
            ReadingCalls reading;
        };
        std::vector<Asked> asked;
        CallBatch batch;
        for (const auto& object : trail) {
            if (readings.find(object)) continue;
            asked.push_back({&object,
                             batch.add(object, component_interface, "GetAccessibleAtPoint",
                                       hit_test_arguments(point, placement), "((so))"),
                             add_reading(batch, object, trail_depth(object, trail))});
        }
        for (const auto& each : asked) {
            auto hit = hit_from(*each.object, batch.take(each.hit));
            Reading reading = take_reading(batch, each.reading);
            reading.hit_asked = true;
            reading.hit = std::move(hit);
            readings.put(*each.object, std::move(reading));
        }
    }

    // A user acts on a control, not on the text, the picture or the pane inside it (GTK 4 puts a button's
    // label on the bus as an element of its own): the control such a part lies in, up to two levels up,
    // stands for it.
    ObjectRef control_around(ObjectRef element, Readings* readings) {
        const auto role_here = [&](const ObjectRef& object) -> std::optional<std::uint32_t> {
            return readings ? readings->of(object).role : role_of(object);
        };
        const auto parent_here = [&](const ObjectRef& object) -> std::optional<ObjectRef> {
            return readings ? readings->of(object).parent : parent_of(object);
        };
        const auto role = role_here(element);
        if (!role || !is_inner_part(*role)) return element;
        std::optional<ObjectRef> above = parent_here(element);
        for (int level = 0; level < 2 && above && !desktop_names().contains(*above); ++level) {
            const auto above_role = role_here(*above);
            if (above_role && is_control(*above_role)) return *above;
            above = parent_here(*above);
        }
        return element;
    }

    // GTK 4, whose elements answer positions relative to their window, marks only its windows showing: in a
    // showing window, its visible elements are what shows.
    static bool shows_without_showing_state(const Placement& placement) {
        return placement.coordinates == window_coordinates;
    }

    static bool is_inner_part(std::uint32_t role) {
        return role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC || role == ATSPI_ROLE_IMAGE ||
               role == ATSPI_ROLE_ICON || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_PANEL;
    }

    static bool is_control(std::uint32_t role) {
        switch (role) {
            case ATSPI_ROLE_PUSH_BUTTON:
            case ATSPI_ROLE_TOGGLE_BUTTON:
            case ATSPI_ROLE_CHECK_BOX:
            case ATSPI_ROLE_RADIO_BUTTON:
            case ATSPI_ROLE_MENU_ITEM:
            case ATSPI_ROLE_CHECK_MENU_ITEM:
            case ATSPI_ROLE_RADIO_MENU_ITEM:
            case ATSPI_ROLE_LINK:
            case ATSPI_ROLE_COMBO_BOX:
            case ATSPI_ROLE_PAGE_TAB:
            case ATSPI_ROLE_PUSH_BUTTON_MENU:
            // Qt puts a text area's viewport on the bus as a filler inside it.
            case ATSPI_ROLE_TEXT:
            case ATSPI_ROLE_ENTRY:
            case ATSPI_ROLE_PASSWORD_TEXT:
                return true;
            default:
                return false;
        }
    }

    static GVariant* hit_test_arguments(Point point, const Placement& placement) {
        return g_variant_new("(iiu)", static_cast<gint32>(point.x), static_cast<gint32>(point.y),
                             placement.coordinates);
    }

    // The element a GetAccessibleAtPoint reply names, which it unrefs; nothing when it names `object` itself.
    static std::optional<ObjectRef> hit_from(const ObjectRef& object, GVariant* reply) {
        if (!reply) return std::nullopt;
        GVariant* reference = g_variant_get_child_value(reply, 0);
        auto hit = object_from(reference);
        g_variant_unref(reference);
        g_variant_unref(reply);
        if (hit && *hit == object) return std::nullopt;
        return hit;
    }

    // The last showing child whose extents hold the point: later children are drawn over earlier ones.
    // `point` is in the coordinates of `placement`. `known_count`: the child count read with the element, if
    // it was. In a large window this runs at several levels of one click, so each question goes to all the
    // children at once: a call per child in turn would cost a round trip each.
    std::optional<ObjectRef> child_by_extents(const ObjectRef& object, Point point,
                                              const Placement& placement, std::optional<int> known_count,
                                              Readings* readings, Descent* descent) {
        if (known_count && *known_count <= 0) return std::nullopt;
        const AskedAhead* ahead = descent ? &descent->ahead : nullptr;
        Fanned fan{object, {}, {}, {}};
        // Kept for the next description where it is small enough to ask ahead.
        const auto keep = [&](std::optional<ObjectRef> found) {
            if (descent && fan.children.size() + fan.held.size() <= max_fan_kept)
                descent->fanned.push_back(std::move(fan));
            return found;
        };
        if (const auto* list = ahead ? ahead->list_of(object) : nullptr) {
            fan.children = *list;
        } else {
            CallBatch batch;
            const auto listed = add_children(batch, object);
            fan.children = first_children(object, batch.take(listed));
        }
        const auto& children = fan.children;
        const auto seen = look_at(children, point, placement, true, ahead);
        for (std::size_t index = children.size(); index-- > 0;) {
            if (seen[index].shows) return keep(children[index]);
        }
        // A notebook's page answers for its tab, whose place it gives, while what the page holds lies below
        // the tabs: the page's own children decide, the last first. The pages that are not chosen hold
        // nothing showing. Only pages are asked for their children, all in one round: the other children's
        // lists are never looked at.
        std::vector<std::size_t> pages;
        for (std::size_t index = children.size(); index-- > 0;) {
            if (seen[index].role == ATSPI_ROLE_PAGE_TAB) pages.push_back(index);
        }
        if (pages.empty()) return keep(std::nullopt);
        // The chosen page is the parent of what the click lands in, which the description climbs through
        // next: each page's name and parent are asked with its children rather than in a round of their own.
        std::vector<ObjectRef> held;
        {
            CallBatch batch;
            struct PageCalls {
                std::size_t children;
                std::optional<std::pair<std::size_t, std::size_t>> name_and_parent;
            };
            std::vector<std::optional<PageCalls>> lists;
            for (const auto index : pages) {
                const ObjectRef& page = children[index];
                fan.pages.push_back(page);
                if (ahead && ahead->list_of(page)) {
                    lists.push_back(std::nullopt);
                    continue;
                }
                auto& added = lists.emplace_back(PageCalls{add_children(batch, page), std::nullopt});
                if (readings && !readings->find(page))
                    added->name_and_parent = {add_property(batch, page, "Name"),
                                              add_property(batch, page, "Parent")};
            }
            for (std::size_t page = 0; page < pages.size(); ++page) {
                const ObjectRef& object = children[pages[page]];
                if (!lists[page]) {
                    const auto& listed = *ahead->list_of(object);
                    held.insert(held.end(), listed.rbegin(), listed.rend());
                    continue;
                }
                const auto listed = first_children(object, batch.take(lists[page]->children));
                held.insert(held.end(), listed.rbegin(), listed.rend());
                if (!lists[page]->name_and_parent) continue;
                const auto [name, parent] = *lists[page]->name_and_parent;
                readings->put(object,
                              lineage_reading(seen[pages[page]].role, batch.take(name), batch.take(parent)));
            }
        }
        const auto held_seen = look_at(held, point, placement, false, ahead);
        fan.held = held;
        for (std::size_t index = 0; index < held.size(); ++index) {
            if (held_seen[index].shows) return keep(held[index]);
        }
        return keep(std::nullopt);
    }

    // The children a GetChildren reply lists (asked one by one where it failed), at most
    // max_children_scanned.
    static std::vector<ObjectRef> first_children(const ObjectRef& object, GVariant* reply) {
        auto list = children_of(object, reply);
        if (list.size() > std::size_t(max_children_scanned)) list.resize(std::size_t(max_children_scanned));
        return list;
    }

    // Each element as seen at `point` (in the coordinates of `placement`), all asked in one round but for
    // those `ahead` saw already; with `deeper`, their roles too.
    std::vector<Seen> look_at(const std::vector<ObjectRef>& elements, Point point, const Placement& placement,
                              bool deeper, const AskedAhead* ahead = nullptr) {
        std::vector<Seen> seen(elements.size());
        if (elements.empty()) return seen;
        CallBatch batch;
        std::vector<std::optional<LookCalls>> calls;
        for (std::size_t index = 0; index < elements.size(); ++index) {
            const Seen* known = ahead ? ahead->seen_of(elements[index], deeper) : nullptr;
            if (known) seen[index] = *known;
            calls.push_back(known ? std::nullopt
                                  : std::optional(add_look(batch, elements[index], placement, deeper)));
        }
        for (std::size_t index = 0; index < elements.size(); ++index) {
            if (calls[index]) seen[index] = take_look(batch, *calls[index], point, placement);
        }
        return seen;
    }

    // The window an element lies in: the element just below its application.
    std::optional<ObjectRef> window_of(ObjectRef element) {
        for (int level = 0; level < max_descent; ++level) {
            auto parent = parent_of(element);
            if (!parent || desktop_names().contains(*parent)) return std::nullopt;
            const auto role = role_of(*parent);
            if (role == ATSPI_ROLE_DESKTOP_FRAME) return std::nullopt;
            if (role == ATSPI_ROLE_APPLICATION) return element;
            element = std::move(*parent);
        }
        return std::nullopt;
    }

    // How the elements of an application's window give their positions, found through the X window of its
    // process that shows it (the one of its title, where it has several).
    std::optional<Placement> placement_of(const ObjectRef& window) {
        const auto on_screen = extents_of(window, screen_coordinates);
        const auto in_window = extents_of(window, window_coordinates);
        if (!on_screen || !in_window) return std::nullopt;
        if (on_screen->x != in_window->x || on_screen->y != in_window->y) return Placement{};
        const auto client = client_window_of(window);
        if (!client) return std::nullopt;
        return placement_in(*client, *on_screen, *in_window);
    }

    // The viewable X window that shows an application's window, a menu or a list that pops up included.
    std::optional<ClientWindow> shown_client_of(const ObjectRef& window) {
        if (auto popup = popup_showing(window)) return popup;
        return client_window_of(window);
    }

    // The pop-up (a window placed past the window manager) of the window's process that shows it, where the
    // window is no frame or dialog: a menu or list that pops up is an untitled window of its application,
    // which the application's only managed window would otherwise be taken for. It holds the window's
    // middle and is no smaller than the window.
    std::optional<ClientWindow> popup_showing(const ObjectRef& window) {
        const auto role = role_of(window);
        if (!role || *role == ATSPI_ROLE_FRAME || *role == ATSPI_ROLE_DIALOG || *role == ATSPI_ROLE_ALERT ||
            *role == ATSPI_ROLE_FILE_CHOOSER)
            return std::nullopt;
        const auto pid = pid_of(window);
        if (!pid) return std::nullopt;
        std::optional<Extents> extents;
        for (auto& candidate : stack_.viewable_windows()) {
            if (!candidate.popup || candidate.pid != pid) continue;
            if (!extents) extents = extents_of(window, screen_coordinates);
            if (!extents) return std::nullopt;
            const Point centre{extents->x + extents->width / 2.0, extents->y + extents->height / 2.0};
            // A pixel of rounding either way.
            if (contains(candidate.client, centre) && extents->width <= candidate.client.width + 1 &&
                extents->height <= candidate.client.height + 1)
                return std::move(candidate);
        }
        return std::nullopt;
    }

    // The viewable X window that shows an application's window; nothing when it shows none (it is minimised
    // or withdrawn).
    std::optional<ClientWindow> client_window_of(const ObjectRef& window) {
        const auto pid = pid_of(window);
        if (!pid) return std::nullopt;
        return choose_shown_window(stack_.shown_windows_of(*pid), text_property(window, "Name"),
                                   [&] { return other_window_titles(window); });
    }

    // The names of the other windows of the window's application.
    std::vector<std::string> other_window_titles(const ObjectRef& window) {
        std::vector<std::string> titles;
        const auto app = parent_of(window);
        if (!app) return titles;
        CallBatch batch;
        const auto listed = add_children(batch, *app);
        for (const auto& other : children_of(*app, batch.take(listed))) {
            if (other == window) continue;
            if (auto title = text_property(other, "Name")) titles.push_back(std::move(*title));
        }
        return titles;
    }

    // How long a process's application id read from its windows is taken as still theirs.
    static constexpr std::chrono::seconds application_id_lifetime{5};
    struct KnownApplicationId {
        std::optional<std::string> id;
        std::chrono::steady_clock::time_point read;
        std::optional<unsigned long long> started;  // the process's start: its id may be taken again
    };
    std::mutex trail_mutex_;
    std::optional<Trail> trail_;  // where the last description went
    std::mutex application_ids_mutex_;
    std::map<std::int32_t, KnownApplicationId> application_ids_;
    WindowStack stack_;
    std::string display_name_;

    friend class AtspiPopupWatcher;
};

// Follows the root's children on a connection of its own, for as long as the watch lives: a menu's items are
// read as it maps. Pop-overs drawn inside their window are followed by what the accessibility bus tells.
class AtspiPopupWatcher final : public PopupWatcher {
  public:
    AtspiPopupWatcher(AtspiAccessibility& accessibility, Display* display)
        : accessibility_(accessibility), display_(display) {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    AtspiPopupWatcher(const AtspiPopupWatcher&) = delete;
    AtspiPopupWatcher& operator=(const AtspiPopupWatcher&) = delete;
    ~AtspiPopupWatcher() override { close_display(display_); }

    std::vector<PopupChange> next_changes(std::chrono::milliseconds timeout,
                                          std::stop_token cancel) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<PopupChange> changes;
        while (!cancel.stop_requested()) {
            while (XPending(display_) > 0) {
                XEvent event{};
                XNextEvent(display_, &event);
                if (event.type == MapNotify && event.xmap.override_redirect) {
                    if (std::find(mapped_.begin(), mapped_.end(), event.xmap.window) == mapped_.end()) {
                        // Bounded: a client that maps pop-ups and never unmaps them does not grow the list.
                        if (mapped_.size() >= max_mapped) mapped_.erase(mapped_.begin());
                        mapped_.push_back(event.xmap.window);
                    }
                    changes.push_back({event.xmap.window, true});
                } else if (event.type == UnmapNotify || event.type == DestroyNotify) {
                    const Window gone =
                        event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
                    // Only a pop-up seen mapped is told gone: other windows come and go all the time.
                    if (std::erase(mapped_, gone) > 0) changes.push_back({gone, false});
                }
            }
            heard_popovers(changes);
            if (!changes.empty()) return changes;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // In short slices, so that a cancel is seen soon and the bus's signals are taken in time.
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, int(std::min<std::int64_t>(left.count(), 20)));
        }
        return changes;
    }

    std::optional<ShownPopup> read(std::uint64_t popup, int lineage_length, std::stop_token cancel) override {
        if (popup & popover_bit) {
            const auto known = std::find_if(popovers_.begin(), popovers_.end(),
                                            [&](const Popover& each) { return each.id == popup; });
            if (known == popovers_.end()) return std::nullopt;
            return accessibility_.read_popover(known->object, lineage_length, cancel);
        }
        return accessibility_.read_popup(display_, static_cast<Window>(popup), lineage_length, cancel,
                                         [this](std::int32_t pid) { return announced(pid); });
    }

  private:
    // Pop-overs are told by numbers of their own, which no X window has.
    static constexpr std::uint64_t popover_bit = std::uint64_t(1) << 63;
    static constexpr std::size_t max_mapped = 64;
    // Elements told shown lately that may hold a pop-up's items.
    static constexpr std::size_t max_announced = 64;

    struct Popover {
        std::uint64_t id;
        atspi::ObjectRef object;
    };

    // What a pop-up shows its items in.
    static bool holds_items(std::uint32_t role) {
        return role == ATSPI_ROLE_POPUP_MENU || role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_WINDOW ||
               role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_LIST ||
               role == ATSPI_ROLE_LIST_BOX || role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE_TABLE ||
               role == ATSPI_ROLE_TREE || role == ATSPI_ROLE_SCROLL_PANE || role == ATSPI_ROLE_FRAME;
    }

    // A pop-up menu, or a panel hanging below the button that opened it (GTK 3 names a pop-over so).
    static bool is_popover(const atspi::ObjectRef& object, std::uint32_t role) {
        if (role == ATSPI_ROLE_POPUP_MENU) return true;
        if (role != ATSPI_ROLE_PANEL) return false;
        const auto parent = atspi::parent_of(object);
        if (!parent) return false;
        const auto opener = atspi::role_of(*parent);
        return opener == ATSPI_ROLE_TOGGLE_BUTTON || opener == ATSPI_ROLE_PUSH_BUTTON ||
               opener == ATSPI_ROLE_PUSH_BUTTON_MENU;
    }

    // The elements of process `pid` told shown lately, the newest first; what the bus told meanwhile is
    // taken first.
    std::vector<atspi::ObjectRef> announced(std::int32_t pid) {
        heard_popovers(later_);
        std::vector<atspi::ObjectRef> found;
        for (auto each = announced_.rbegin(); each != announced_.rend(); ++each) {
            if (atspi::pid_of(*each) == pid) found.push_back(*each);
        }
        return found;
    }

    // The pop-overs shown or hidden since the last look, added to `changes`.
    void heard_popovers(std::vector<PopupChange>& changes) {
        // Told while a pop-up was being read.
        if (&changes != &later_) {
            changes.insert(changes.end(), later_.begin(), later_.end());
            later_.clear();
        }
        for (const auto& told : shown_.look()) {
            const auto known = std::find_if(popovers_.begin(), popovers_.end(), [&](const Popover& popover) {
                return popover.object == told.object;
            });
            if (!told.showing) {
                if (known == popovers_.end()) continue;
                changes.push_back({known->id, false});
                popovers_.erase(known);
                continue;
            }
            if (told.role && holds_items(*told.role)) {
                std::erase(announced_, told.object);
                if (announced_.size() >= max_announced) announced_.erase(announced_.begin());
                announced_.push_back(told.object);
            }
            if (known != popovers_.end() || !told.role || !is_popover(told.object, *told.role)) continue;
            if (popovers_.size() >= max_mapped) popovers_.erase(popovers_.begin());
            popovers_.push_back({popover_bit | next_popover_++, told.object});
            changes.push_back({popovers_.back().id, true});
        }
    }

    AtspiAccessibility& accessibility_;
    Display* display_;
    std::vector<Window> mapped_;  // pop-ups mapped and not yet gone
    atspi::ShownOnBus shown_;
    std::vector<Popover> popovers_;            // shown and not yet hidden
    std::vector<atspi::ObjectRef> announced_;  // elements told shown that may hold a pop-up's items
    std::vector<PopupChange> later_;           // pop-overs told while a pop-up was being read
    std::uint64_t next_popover_ = 0;
};

std::unique_ptr<PopupWatcher> AtspiAccessibility::watch_popups() {
    auto display = open_display(display_name_);
    if (!display) return nullptr;
    return std::make_unique<AtspiPopupWatcher>(*this, *display);
}

}  // namespace

std::expected<std::unique_ptr<Accessibility>, std::string> open_atspi_accessibility(
    const std::string& display_name) {
    auto display = open_display(display_name);
    if (!display) return std::unexpected(display.error());
    return std::make_unique<AtspiAccessibility>(*display, display_name);
}

}  // namespace pelliquart::platform::x11
