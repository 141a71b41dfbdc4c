// A window shell without a display: windows are plain records, events are recorded and handed to a listener,
// and the main thread is a thread of this shell's own. Serves the tests and the command harness.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_dirs.h"
#include "shell/shell.h"

namespace pelliquart::shell {

struct EmittedEvent {
    std::string name;
    std::string payload_json;
    friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

// Whether the shell keeps every emitted event for `emitted_events`, or only hands each to the listener: a
// long session (the command harness) must not hold every event it ever emitted.
enum class EventRecord { Kept, ListenerOnly };

class HeadlessShell : public WindowShell {
  public:
    HeadlessShell(AppDirs dirs, std::vector<WindowInfo> windows);
    ~HeadlessShell() override;

    // Starts the main thread and runs the set-up hook there, waiting for it. A failed set-up answers
    // "Failed to setup app: <error>" and leaves the main thread stopped.
    ShellResult start();

    // Hands a page command to the handler on the main thread, as the bridge of a real window does;
    // `on_answer` is called exactly once, on whichever thread answers.
    void invoke(std::string command, nlohmann::json arguments, std::string window, Reply::Callback on_answer);

    // Stops the main thread after the work already queued; later posts fail.
    void stop();

    // Called for every emitted event, on the emitting thread, after it has been recorded (when `record` keeps
    // the events).
    void set_event_listener(std::function<void(const EmittedEvent&)> listener,
                            EventRecord record = EventRecord::Kept);
    std::vector<EmittedEvent> emitted_events() const;

    void install_setup_hook(SetupHook hook) override;
    void install_command_handler(std::shared_ptr<CommandHandler> handler) override;

    std::optional<WindowInfo> window(std::string_view label) const override;
    ShellResult show_window(std::string_view label) override;
    ShellResult hide_window(std::string_view label) override;
    ShellResult focus_window(std::string_view label) override;
    ShellResult present_window(std::string_view label, std::uint32_t user_time) override;
    ShellResult close_window(std::string_view label) override;
    ShellResult set_window_position(std::string_view label, LogicalPosition position) override;
    std::expected<bool, std::string> is_window_visible(std::string_view label) const override;

    ShellResult emit(std::string_view event, std::string_view payload_json) override;

    ShellResult post_to_main_thread(std::function<void()> work) override;
    bool on_main_thread() const override;
    void release_on_main_thread(std::shared_ptr<void> object) override;

    std::expected<std::filesystem::path, std::string> data_dir() const override { return dirs_.data; }
    std::expected<std::filesystem::path, std::string> log_dir() const override { return dirs_.logs; }

  private:
    void run_main_loop();
    ShellResult change_window(std::string_view label, const std::function<void(WindowInfo&)>& change);
    void dispatch(Invocation invocation);

    const AppDirs dirs_;
    SetupHook setup_hook_;
    std::shared_ptr<CommandHandler> handler_;

    mutable std::mutex windows_mutex_;
    std::vector<WindowInfo> windows_;

    mutable std::mutex events_mutex_;
    std::vector<EmittedEvent> events_;
    std::function<void(const EmittedEvent&)> listener_;
    EventRecord record_ = EventRecord::Kept;

    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::shared_ptr<void>> released_at_end_;  // handed over once the loop had stopped
    bool accepting_ = false;
    bool stopping_ = false;
    std::thread main_thread_;
    std::atomic<std::thread::id> main_thread_id_;
};

}  // namespace pelliquart::shell
