// The window shell's interface: the windows by label, events to the pages, the main thread, the application's
// directories, and the two hooks that the back end installs (set-up and the page-command handler).
// Implemented by the GTK shell and by the headless shell; knows nothing of the system that runs inside it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/reply.h"

namespace pelliquart::shell {

// Positions and sizes are in logical points; the shell scales them by the display's factor.
struct LogicalPosition {
    double x = 0;
    double y = 0;
    friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// What the shell reports of one window at the moment it is asked.
struct WindowInfo {
    std::string label;
    bool visible = false;
    bool focused = false;
    std::optional<LogicalPosition> position;  // none until the window has been placed
    LogicalSize size;
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// Success, or the shell's own error text.
using ShellResult = std::expected<void, std::string>;

// The refusal of an event payload nested deeper than any JSON text the application reads (127 levels).
inline constexpr std::string_view payload_too_deep = "Event payload is nested more than 127 levels deep";

// One page command as the bridge hands it over.
struct Invocation {
    std::string command;
    nlohmann::json arguments;  // the page's argument object
    std::string window;        // label of the calling window
    Reply reply;
};

// The back end's single handler of page commands, called on the main thread one invocation at a time.
class CommandHandler {
  public:
    virtual ~CommandHandler() = default;
    // Returns false when no command has that name: the invocation is left untouched and the shell answers
    // "Command <name> not found". Returning true means the handler has taken the reply and answers it.
    virtual bool invoke(Invocation& invocation) = 0;
};

// Runs once on the main thread when the windows exist, before the first command; an error ends start-up.
using SetupHook = std::function<std::expected<void, std::string>()>;

class WindowShell {
  public:
    virtual ~WindowShell() = default;

    // Hooks, installed before the shell runs.
    virtual void install_setup_hook(SetupHook hook) = 0;
    virtual void install_command_handler(std::shared_ptr<CommandHandler> handler) = 0;

    // Windows by label. A window that was closed is gone: `window` answers none and operations fail.
    // Safe from any thread.
    virtual std::optional<WindowInfo> window(std::string_view label) const = 0;
    virtual ShellResult show_window(std::string_view label) = 0;
    virtual ShellResult hide_window(std::string_view label) = 0;
    virtual ShellResult focus_window(std::string_view label) = 0;
    // Shows the window as it was, raises it and gives it the keyboard, for the user's request made at
    // `user_time` (an X server timestamp, which the window manager weighs against the user's later actions;
    // 0: now).
    virtual ShellResult present_window(std::string_view label, std::uint32_t user_time) = 0;
    virtual ShellResult close_window(std::string_view label) = 0;
    virtual ShellResult set_window_position(std::string_view label, LogicalPosition position) = 0;
    virtual std::expected<bool, std::string> is_window_visible(std::string_view label) const = 0;

    // Sends the event to every window; `payload_json` is one complete JSON text. Safe from any thread.
    virtual ShellResult emit(std::string_view event, std::string_view payload_json) = 0;

    // Queues work for the main thread and returns at once; fails when the main loop no longer runs.
    // Work that can no longer run is destroyed without being called.
    virtual ShellResult post_to_main_thread(std::function<void()> work) = 0;
    virtual bool on_main_thread() const = 0;
    // Releases `object` on the main thread: at once when called there, else with the next work the loop
    // runs, or, once the loop has ended, when the shell ends. For what belongs to the main thread (a page's
    // reply handle) and must never be released anywhere else. Safe from any thread.
    virtual void release_on_main_thread(std::shared_ptr<void> object) = 0;

    // The application's folders, named after its identifier; not created here.
    virtual std::expected<std::filesystem::path, std::string> data_dir() const = 0;
    virtual std::expected<std::filesystem::path, std::string> log_dir() const = 0;
};

}  // namespace pelliquart::shell
