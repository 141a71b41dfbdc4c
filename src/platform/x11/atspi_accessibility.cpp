// AT-SPI2 backend of the accessibility interface, over the private connection of the bus unit.
#include "platform/x11/atspi_accessibility.h"

#include <X11/Xlib.h>
#include <atspi/atspi-constants.h>
#include <atspi/atspi-enum-types.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "model/utf8.h"
#include "platform/x11/accessibility_roles.h"
#include "platform/x11/private/atspi_bus.h"
#include "platform/x11/private/atspi_hit_test.h"
#include "platform/x11/private/atspi_menu_items.h"
#include "platform/x11/private/atspi_popups.h"
#include "platform/x11/private/atspi_readings.h"
#include "platform/x11/private/connection.h"
#include "platform/x11/private/window_stack.h"

namespace pelliquart::platform::x11 {
namespace {

using namespace atspi;

// How long a description waits for an application's answer. An application answers in well under a
// millisecond, in tens of milliseconds on a busy machine; one silent for longer is busy with something else,
// most often with the very click described (a tool button that opens a document answers nothing until the
// document is open). Waiting out the full limit there would hold up the captures of the clicks after it; the
// description gives up instead, and the click is described again once the application has done.
constexpr int description_patience_ms = 250;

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

class AtspiAccessibility final : public Accessibility, private PopupReader {
  public:
    AtspiAccessibility(Display* display, std::string display_name)
        : stack_(display), display_name_(std::move(display_name)) {}

    ElementRef element_at_point(Point point) override { return wrap(hit_test_.locate(point, nullptr)); }

    // Each element is read once, role and properties together, and on the way down to the point while its
    // hit test is asked: the ancestors that the climb meets are mostly known by then.
    Lookup<DescribedElement> describe_element_at_point(Point point, int lineage_length,
                                                       std::stop_token cancel) override {
        AnswerPatience patience(description_patience_ms);
        const auto unanswered_before = unanswered_calls();
        Readings readings;
        auto object = hit_test_.locate(point, &readings);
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

    std::unique_ptr<PopupWatcher> watch_popups() override {
        auto display = open_display(display_name_);
        if (!display) return nullptr;
        return atspi::watch_popups(*this, *display);
    }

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
    // The element and its ancestors up to `lineage_length` levels, read through `readings`.
    std::optional<DescribedElement> describe(ObjectRef element, int lineage_length, Readings& readings,
                                             const std::stop_token& cancel) override {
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

    std::optional<std::string> read_role(const ObjectRef& object) {
        return ax_role_of(object, role_of(object), [&]() -> std::optional<std::uint32_t> {
            const auto parent = parent_of(object);
            if (!parent) return std::nullopt;
            return role_of(*parent);
        });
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

    ScreenWindow screen_window(const ClientWindow& window) override { return screen_window(window, true); }
    // `with_application`: its application's id looked up too.
    ScreenWindow screen_window(const ClientWindow& window, bool with_application) {
        ScreenWindow seen = screen_window_of(window);
        if (window.pid && with_application) seen.application = application_id(*window.pid);
        return seen;
    }

    WindowStack& window_stack() override { return stack_; }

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
    std::mutex application_ids_mutex_;
    std::map<std::int32_t, KnownApplicationId> application_ids_;
    WindowStack stack_;
    HitTest hit_test_{stack_};
    std::string display_name_;
};

}  // namespace

std::expected<std::unique_ptr<Accessibility>, std::string> open_atspi_accessibility(
    const std::string& display_name) {
    auto display = open_display(display_name);
    if (!display) return std::unexpected(display.error());
    return std::make_unique<AtspiAccessibility>(*display, display_name);
}

}  // namespace pelliquart::platform::x11
