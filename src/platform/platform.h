// The operating-system services that recording, playback, keep-awake and diagnostics call: input capture and
// synthesis, pointer, displays, windows, processes, power and system tools. It knows nothing of the
// application.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_event.h"

namespace pelliquart::platform {

enum class KeyDirection { Down, Up };

// The window that must take a button or wheel input for it to count: a top-level client window
// (ScreenWindow::id), and the process whose pop-ups (windows placed past the window manager: menus, lists)
// count as that window's own.
struct InputTarget {
    std::uint64_t window = 0;
    std::optional<std::int32_t> popup_pid = std::nullopt;
    friend bool operator==(const InputTarget&, const InputTarget&) = default;
};

// What a checked post found at its point, at the instant it was posted or withheld.
struct Arrival {
    bool posted = false;   // the input was posted
    bool reached = false;  // the target (or a pop-up of popup_pid) took the point
    std::uint64_t taken_by =
        0;                  // where it did not: the client window that took the point; 0 over the desktop
    bool on_frame = false;  // the point lies on the window manager's frame (title bar, border) of the target
    friend bool operator==(const Arrival&, const Arrival&) = default;
};

// The top-level window that takes input at a point, as far as a checked post needs to know it.
struct PointTaker {
    std::uint64_t window = 0;  // its client window; a pop-up's own window
    std::optional<std::int32_t> pid = std::nullopt;
    bool popup = false;     // placed by its application past the window manager
    bool on_frame = false;  // the point lies on the window manager's frame around it, not in the client
};

// What a checked post finds where `taker` takes its point (nothing: the bare desktop), before it is posted:
// the target's client window takes it, or a pop-up of the process the target names; a press on the target's
// frame moves or raises the window instead.
inline Arrival arrival_at(const std::optional<PointTaker>& taker, const InputTarget& target) {
    Arrival arrival;
    if (!taker) return arrival;
    const bool target_itself = taker->window == target.window && !taker->on_frame;
    const bool own_popup = taker->popup && target.popup_pid && taker->pid == target.popup_pid;
    if (target_itself || own_popup) {
        arrival.reached = true;
        return arrival;
    }
    arrival.taken_by = taker->window;
    arrival.on_frame = taker->on_frame && taker->window == target.window;
    return arrival;
}

// Synthesises input as if it came from the devices. One source serves one playback or one pointer command;
// it may be used from one thread at a time, and several sources may post at once.
class EventSource {
  public:
    virtual ~EventSource() = default;

    // Mouse event of a down, up, moved or dragged type at `point`; a down or up moves the pointer there
    // first.
    virtual std::expected<void, std::string> post_mouse(EventType type, Point point,
                                                        std::uint32_t button) = 0;

    // One key transition. The modifiers in `modifier_flags` that are not already held are pressed before a
    // down and released after the matching up, so the key is seen with exactly those modifiers added.
    virtual std::expected<void, std::string> post_key(std::uint16_t key_code, KeyDirection direction,
                                                      std::uint64_t modifier_flags) = 0;

    // Scroll steps: `dy` positive down (towards the user), `dx` positive to the right.
    virtual std::expected<void, std::string> post_scroll(std::int32_t dy, std::int32_t dx) = 0;

    // Where the pointer is now, in global screen points.
    virtual std::expected<Point, std::string> pointer_location() = 0;

    // A press (a down type) at `point`, posted only when `target` takes the point; otherwise nothing is
    // posted. A release (an up type) is always posted at `point`, so that no button stays held; `reached`
    // tells whether the target took it. The check and the post happen with no other client's request in
    // between. A source that cannot tell posts as post_mouse does and answers that the target took it.
    virtual std::expected<Arrival, std::string> post_button_into(EventType type, Point point,
                                                                 std::uint32_t button,
                                                                 const InputTarget& target) {
        (void)target;
        if (auto posted = post_mouse(type, point, button); !posted) return std::unexpected(posted.error());
        return Arrival{true, true, 0, false};
    }
    // Wheel steps at the pointer's position, posted only when `target` takes that point; otherwise nothing
    // is posted.
    virtual std::expected<Arrival, std::string> post_scroll_into(std::int32_t dy, std::int32_t dx,
                                                                 const InputTarget& target) {
        (void)target;
        if (auto posted = post_scroll(dy, dx); !posted) return std::unexpected(posted.error());
        return Arrival{true, true, 0, false};
    }
};

// A listen-only capture of mouse and keyboard input of the whole display. It only observes: input reaches the
// applications whether or not anyone dispatches. Input that this platform's own event sources synthesise is
// never delivered.
class InputCapture {
  public:
    using Sink = std::function<void(const CapturedEvent&)>;

    virtual ~InputCapture() = default;

    // Waits at most `timeout` for input, then hands every event that has arrived to `sink` on the calling
    // thread. Answers how many events were delivered.
    virtual std::expected<std::size_t, std::string> dispatch(std::chrono::milliseconds timeout,
                                                             const Sink& sink) = 0;
};

struct WindowOwner {
    std::uint64_t window = 0;
    std::optional<std::int32_t> pid;
    std::string owner_name;  // the application's class name, as its windows announce it
    std::string title;
    friend bool operator==(const WindowOwner&, const WindowOwner&) = default;
};

struct ProcessEntry {
    std::int32_t pid = 0;
    std::string command;  // the short command name of the process table
    friend bool operator==(const ProcessEntry&, const ProcessEntry&) = default;
};

struct ToolExit {
    int exit_code = 0;  // -1 when the tool did not end normally
};

// How the scheduler was asked to favour a thread whose sleeps must end on time.
enum class ThreadPriority {
    RealTime,         // a real-time policy set by the process itself
    RealTimeService,  // a real-time policy granted by the desktop's real-time service
    Raised,           // a lower nice value
};

// A thread at real-time priority blocks at least after this much work without a blocking call (it rests,
// if nothing else), so that the kernel's limit on such work never ends it: the limit it is given is at
// least four times as long.
inline constexpr std::chrono::milliseconds longest_real_time_work_without_rest{20};

// Holds the calling thread's raised priority; destroying it on the same thread puts the thread back as it
// was.
class RaisedThreadPriority {
  public:
    virtual ~RaisedThreadPriority() = default;
    virtual ThreadPriority priority() const = 0;
    // For the log: "round-robin real-time, priority 5", "nice -10".
    virtual std::string description() const = 0;
};

// 8 px: the toolkits' own drag threshold where the desktop sets none.
inline constexpr double default_drag_threshold = 8;

class Platform {
  public:
    virtual ~Platform() = default;

    // Input synthesis and capture.
    virtual std::expected<std::unique_ptr<EventSource>, std::string> create_event_source() = 0;
    virtual std::expected<std::unique_ptr<InputCapture>, std::string> open_capture() = 0;
    // The application is quitting: keys and buttons that this platform's sources hold down are released, and
    // from then on no source posts anything (every post fails) and no new source is made. Waits at most for
    // a post under way. Cannot be undone.
    virtual void close_input() = 0;

    // Whether this process may capture and synthesise input.
    virtual bool is_input_trusted() = 0;
    // Asks the user to grant that permission where the system has such a question; answers the current trust.
    virtual bool prompt_input_trust() = 0;
    // Whether an image of the main display can be read.
    virtual bool probe_screen_capture() = 0;

    virtual std::expected<Rect, std::string> main_display_bounds() = 0;
    // How far, in screen points along either axis, a pressed pointer moves from where it was pressed before
    // the desktop takes the press for a drag rather than a click; read afresh on every call.
    virtual double drag_threshold() { return default_drag_threshold; }
    // Every top-level application window with its owner, on screen or not.
    virtual std::expected<std::vector<WindowOwner>, std::string> window_owners() = 0;
    virtual std::expected<std::vector<ProcessEntry>, std::string> running_processes() = 0;

    // Keeps the display from sleeping until the assertion with the answered id (never 0) is released.
    virtual std::expected<std::uint32_t, std::string> create_power_assertion(std::string_view reason) = 0;
    virtual std::expected<void, std::string> release_power_assertion(std::uint32_t id) = 0;
    // The same, asked for without waiting for the answer, for the application's quit: the answer is never
    // known.
    virtual void release_power_assertion_without_waiting(std::uint32_t id) = 0;

    virtual std::expected<std::string, std::string> executable_path() = 0;
    // Shows `path` in the desktop's file manager; does not wait for the file manager.
    virtual std::expected<void, std::string> reveal_in_file_manager(const std::string& path) = 0;
    // Runs a program found on the search path with exactly these arguments (never through a shell), with this
    // process's standard streams, and waits for it to end.
    virtual std::expected<ToolExit, std::string> run_tool(const std::vector<std::string>& argv) = 0;

    // Asks the scheduler to favour the calling thread (real-time where the system allows it, else a raised
    // priority) until the answer is destroyed; nothing when neither is allowed or the platform has no such
    // notion.
    virtual std::unique_ptr<RaisedThreadPriority> raise_thread_priority() { return nullptr; }
};

}  // namespace pelliquart::platform
