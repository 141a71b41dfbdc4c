#include "platform/x11/private/atspi_popups.h"

#include <X11/Xatom.h>
#include <atspi/atspi-constants.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/private/atspi_menu_items.h"
#include "platform/x11/private/atspi_shown_on_bus.h"
#include "platform/x11/private/connection.h"
#include "platform/x11/private/property_items.h"

namespace pelliquart::platform::x11::atspi {
namespace {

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

// The pop-up window `popup` and the menu items or list rows it shows; nothing once it is no longer shown.
// A menu's items are laid out around its mapping: until one lies inside it, it is read again a few times.
// `announced`: the elements of the process that the bus told shown lately, the newest first: a toolkit
// may hang its pop-ups below no application's window (Qt's context menus and lists).
std::optional<ShownPopup> read_popup(PopupReader& reader, Display* display, Window popup, int lineage_length,
                                     const std::stop_token& cancel,
                                     const std::function<std::vector<ObjectRef>(std::int32_t)>& announced) {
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
            for (const auto& window : reader.window_stack().viewable_windows()) {
                if (!window.popup && window.pid == shown.pid) {
                    shown.window = reader.screen_window(window);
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
                const int bottom = std::min(placed.extents.y + placed.extents.height, area.y + area.height);
                if (right <= left || bottom <= top) continue;
                // Most of it inside: an item of a menu beside this one may touch its edge.
                if ((right - left) * 2 < placed.extents.width && (bottom - top) * 2 < placed.extents.height)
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
        auto described = reader.describe(item, lineage_length, readings, cancel);
        if (!described) return std::nullopt;
        shown.items.push_back(
            {{double(extents.x), double(extents.y), double(extents.width), double(extents.height)},
             std::move(*described)});
    }
    return shown;
}

// A pop-over that `popover` draws inside its window and the items it shows; nothing once it is no longer
// shown.
std::optional<ShownPopup> read_popover(PopupReader& reader, const ObjectRef& popover, int lineage_length,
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
        const auto top = reader.window_stack().top_window_at(centre_of(extents));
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
    shown.frame = {double(extents->x), double(extents->y), double(extents->width), double(extents->height)};
    shown.pid = pid_of(popover);
    if (!shown.pid) return shown;
    const Point centre = centre_of(*extents);
    if (in_own_window(*extents)) return std::nullopt;
    for (const auto& window : reader.window_stack().viewable_windows()) {
        if (window.popup || window.pid != shown.pid) continue;
        // The window it is drawn in; else the topmost of its process.
        if (!shown.window || contains(window.client, centre)) shown.window = reader.screen_window(window);
        if (contains(window.client, centre)) break;
    }
    Readings readings;
    for (auto& [item, item_extents] : showing_items_below(popover)) {
        if (shown.items.size() >= max_items) break;
        const Point middle{item_extents.x + item_extents.width / 2.0,
                           item_extents.y + item_extents.height / 2.0};
        if (!contains(*extents, middle)) continue;
        auto described = reader.describe(item, lineage_length, readings, cancel);
        if (!described) return std::nullopt;
        shown.items.push_back({{double(item_extents.x), double(item_extents.y), double(item_extents.width),
                                double(item_extents.height)},
                               std::move(*described)});
    }
    return shown;
}

// Follows the root's children on a connection of its own, for as long as the watch lives: a menu's items are
// read as it maps. Pop-overs drawn inside their window are followed by what the accessibility bus tells.
class AtspiPopupWatcher final : public PopupWatcher {
  public:
    AtspiPopupWatcher(PopupReader& reader, Display* display) : reader_(reader), display_(display) {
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
            return read_popover(reader_, known->object, lineage_length, cancel);
        }
        return read_popup(reader_, display_, static_cast<Window>(popup), lineage_length, cancel,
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

    PopupReader& reader_;
    Display* display_;
    std::vector<Window> mapped_;  // pop-ups mapped and not yet gone
    atspi::ShownOnBus shown_;
    std::vector<Popover> popovers_;            // shown and not yet hidden
    std::vector<atspi::ObjectRef> announced_;  // elements told shown that may hold a pop-up's items
    std::vector<PopupChange> later_;           // pop-overs told while a pop-up was being read
    std::uint64_t next_popover_ = 0;
};

}  // namespace

std::unique_ptr<PopupWatcher> watch_popups(PopupReader& reader, Display* display) {
    return std::make_unique<AtspiPopupWatcher>(reader, display);
}

}  // namespace pelliquart::platform::x11::atspi
