// Input events in the form the rest of the system stores and replays: macOS event type numbers, virtual key
// codes and flag masks. Backends translate to and from their own forms at their edge; nothing here knows a
// backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelliquart::platform {

// Event type numbers as macOS numbers them; recordings keep these numbers on every platform.
enum class EventType : std::uint32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
};

// Modifier flag masks as macOS defines them.
namespace flags {
inline constexpr std::uint64_t alpha_shift = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t alternate = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t secondary_function = 0x800000;
}  // namespace flags

// Mouse button numbers as macOS numbers them: 0 left, 1 right, 2 centre, 3 and up the further buttons.
enum class MouseButton : std::uint32_t { Left = 0, Right = 1, Center = 2 };

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A top-level window as the user sees it on the screen.
struct ScreenWindow {
    std::optional<std::int32_t> pid = std::nullopt;
    std::optional<std::string> application = std::nullopt;  // as application_id answers for its process
    std::optional<std::string> title = std::nullopt;
    Point origin = {};  // where its drawn area begins, past any invisible border the toolkit draws around it
    std::optional<std::string> window_class = std::nullopt;  // the class its application gives it (WM_CLASS)
    // What kind of window it is, as its application announces it, for telling a dialog from a main window
    // when all of an application's windows share one class: "normal", "dialog", "utility", ... (the
    // window type's last word), whether it belongs to another window (a dialog to its main window), and the
    // role its application gives it.
    std::optional<std::string> window_type = std::nullopt;
    bool transient = false;
    std::optional<std::string> role = std::nullopt;
    std::uint64_t id = 0;  // the system's handle of the window; 0 where there is none
    bool popup = false;    // placed by its application past the window manager: a menu, a list
    // Its drawn area on the screen (beginning at `origin`), where the backend tells it.
    std::optional<Rect> area = std::nullopt;
    friend bool operator==(const ScreenWindow&, const ScreenWindow&) = default;
};

// One event delivered by the listen-only capture. Members that do not apply to the type stay zero.
struct CapturedEvent {
    EventType type = EventType::MouseMoved;
    Point location;              // global screen points, for every type
    std::uint16_t key_code = 0;  // virtual key code: key down, key up, flags changed
    std::uint64_t flags = 0;     // modifier flags after the event took effect
    std::uint32_t button = 0;    // mouse button number of a down or up event
    std::int64_t click_state =
        0;  // 1 for a single click, 2 for the second of a double click, ...: downs and ups
    std::int32_t scroll_dy = 0;  // scroll steps along the vertical axis, positive down
    std::int32_t scroll_dx = 0;  // scroll steps along the horizontal axis, positive to the right
    bool to_own_window = false;  // a button press that went to a window of this process
    // A button press on a window placed past the window manager (a menu, a list that popped up), which
    // is gone, as a rule, soon after the release.
    bool to_popup = false;
    // Where `window_told`: the top-level window that took a button press, or lay under the pointer at a
    // scroll step, as the server had its windows at that very event (`application` left out), so that a
    // dialog that a quick click closes is still the click's window; nothing over the bare desktop or on a
    // window manager's frame. A window that took the event but could not be described keeps only its `id`.
    // A backend that cannot tell leaves `window_told` false.
    std::optional<ScreenWindow> window = std::nullopt;
    bool window_told = false;
    friend bool operator==(const CapturedEvent&, const CapturedEvent&) = default;
};

}  // namespace pelliquart::platform
