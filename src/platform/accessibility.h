// The accessibility trees of the running applications, as recording and playback read them: the element at a
// screen point, an element's texts, parent, children, frame and owning process, and the list of applications.
// Roles and subroles are given in the AX names that recordings store (AXButton, AXMenuItem, ...), whatever
// the backend calls them. Every call answers within about a second, so one unresponsive application never
// holds its caller longer; a call that fails, times out or finds nothing answers nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/input_event.h"

namespace pelliquart::platform {

enum class ElementAttribute { Role, Subrole, Title, Description, Identifier };

// One element of an application's tree. Only the backend that made it can read it; holding it keeps the
// backend's reference alive.
class AccessibleElement {
  public:
    virtual ~AccessibleElement() = default;
};
using ElementRef = std::shared_ptr<AccessibleElement>;

// An element under a point with what a description of it reads: its own texts, and the role and title of it
// and of each of its nearest ancestors.
struct DescribedElement {
    struct Level {
        ElementRef element;
        std::optional<std::string> role;
        std::optional<std::string> title;  // not read for an ancestor without a role
    };
    ElementRef element;
    std::optional<std::string> subrole;
    std::optional<std::string> description;  // read only when the element has no title
    std::optional<std::string> identifier;
    // The element first, then its parent, and so on: as many as asked for, fewer when the application is
    // reached first.
    std::vector<Level> lineage;
    bool reached_top = false;  // the last of `lineage` has no parent
};

// What a lookup at a point found: an element (or a window), nothing there, or no answer at all because the
// bus or the application did not answer in time, which a later try may change.
struct NoAnswer {
    friend bool operator==(const NoAnswer&, const NoAnswer&) = default;
};
template <class T>
using Lookup = std::expected<std::optional<T>, NoAnswer>;

// A menu or list that popped up, as read while it showed: a quick click closes it before the element under
// the click can be asked for.
struct ShownPopup {
    struct Item {
        Rect frame;
        DescribedElement described;
    };
    std::optional<std::int32_t> pid;
    Rect frame;                          // the pop-up's window on the screen
    std::optional<ScreenWindow> window;  // the application's window it came from
    std::vector<Item> items;             // the items it shows that a user picks: menu items, a list's rows
    // Drawn inside its application's window (a pop-over) rather than in a window of its own: a press on it
    // goes to that window, and nothing at the press tells that it went to the pop-over.
    bool drawn_inside = false;
};

// A pop-up's window mapped, or gone (unmapped or destroyed); for a pop-over drawn inside its window, shown or
// hidden.
struct PopupChange {
    std::uint64_t popup = 0;
    bool shown = true;
    friend bool operator==(const PopupChange&, const PopupChange&) = default;
};

// Menus and lists popping up, told from the moment the watch is made until it goes.
class PopupWatcher {
  public:
    virtual ~PopupWatcher() = default;
    // Waits at most `timeout` (less once `cancel` is requested) for menus or lists to pop up or go; answers
    // every change seen since the last call, in the order they happened (none when nothing changed): two
    // menus may pop up at once, a submenu with its menu.
    virtual std::vector<PopupChange> next_changes(std::chrono::milliseconds timeout,
                                                  std::stop_token cancel) = 0;
    // The pop-up with the items it shows (a menu's items, a list's rows), each described with
    // `lineage_length` levels; nothing once it no longer shows.
    virtual std::optional<ShownPopup> read(std::uint64_t popup, int lineage_length,
                                           std::stop_token cancel) = 0;
};

struct AccessibleApplication {
    std::int32_t pid = 0;
    ElementRef root;  // the application element; its children are its windows
};

class Accessibility {
  public:
    virtual ~Accessibility() = default;

    // The element a user acts on at `point` (screen points): in the window on top there in the stacking
    // order (minimised, unmapped and covered windows never count), the deepest showing element whose frame
    // holds the point, or the control around it where that is a label inside a control.
    virtual ElementRef element_at_point(Point point) = 0;
    // A text attribute; nothing when it is missing or empty.
    virtual std::optional<std::string> attribute(const ElementRef& element, ElementAttribute name) = 0;
    // Nothing above an application element.
    virtual ElementRef parent(const ElementRef& element) = 0;
    virtual std::vector<ElementRef> children(const ElementRef& element) = 0;
    // Position and size on screen, also for toolkits that answer them relative to their window.
    virtual std::optional<Rect> frame(const ElementRef& element) = 0;
    // Whether a user can see the element: it is showing and visible, in a window that is mapped (not
    // minimised or withdrawn). Nothing when that cannot be read.
    virtual std::optional<bool> on_screen(const ElementRef& element);
    // Whether the element takes input (a greyed-out button does not); nothing when that cannot be read.
    virtual std::optional<bool> enabled(const ElementRef& element) = 0;
    virtual std::optional<std::int32_t> pid(const ElementRef& element) = 0;
    // The element under `point` described in one go: what element_at_point, attribute and parent would
    // answer, read with fewer calls into the application where the backend can. `lineage_length` is at
    // least 1. Nothing when no element is there or `cancel` is requested; NoAnswer when the lookup could not
    // be made.
    virtual Lookup<DescribedElement> describe_element_at_point(Point point, int lineage_length,
                                                               std::stop_token cancel);
    // The top-level window on top at `point` in the stacking order; nothing over the bare desktop.
    virtual Lookup<ScreenWindow> window_at_point(Point point);
    // The process whose window takes input at `point`, also where window_at_point answers nothing: a menu or
    // a list that pops up, or the frame a window manager draws around a window (that window's process).
    // Nothing over the bare desktop or where the window names no process.
    virtual std::optional<std::int32_t> process_at_point(Point point);
    // Every top-level window that is mapped (shown and not minimised), the topmost first.
    virtual std::vector<ScreenWindow> mapped_windows();
    // A watch on menus and lists popping up; nothing where the backend cannot tell.
    virtual std::unique_ptr<PopupWatcher> watch_popups();
    // The window that input at `point` goes to, a menu or list that pops up included (`popup` set), and the
    // window whose frame a window manager draws there; without its application's id, which costs a lookup of
    // its own. Nothing over the bare desktop.
    virtual std::optional<ScreenWindow> window_taking_point(Point point);
    // The top-level window that shows the element, `application` left out: the window of its application's
    // window (its frame or dialog) as the window manager shows it, or the menu or list that it pops up in
    // (`popup` set), which its application may not list among its windows. Nothing where that cannot be told:
    // the element's window is minimised, or several windows of its process may show it.
    virtual std::optional<ScreenWindow> window_showing(const ElementRef& element);
    // The menu items that show in the menus and lists that the process has popped up: a context menu is not
    // below the window it was opened on. None where the process shows no such pop-up.
    virtual std::vector<ElementRef> popup_menu_items(std::int32_t pid);
    // The window the pointer is in as the display answers it once the input posted before the call has
    // reached it, so the window that a press posted just before went to (`application` left out); nothing
    // over the bare desktop or where the backend cannot tell.
    virtual std::optional<ScreenWindow> window_under_pointer();
    // The top-level window that holds the keyboard focus (`application` left out), the one the pointer is in
    // where the keyboard follows the pointer; nothing when none does.
    virtual std::optional<ScreenWindow> keyboard_focus_window();
    // Asks for `window` to be brought to the front and given the keyboard focus, as a user's switch to it
    // would; does not wait for it to happen. False when it could not be asked.
    virtual bool raise_window(const ScreenWindow& window);
    // The applications that offer an accessibility tree.
    virtual std::vector<AccessibleApplication> applications() = 0;
    // The application's own identifier: its reverse-DNS id where it has one, else its window class, else its
    // executable's name.
    virtual std::optional<std::string> application_id(std::int32_t pid) = 0;
};

}  // namespace pelliquart::platform
