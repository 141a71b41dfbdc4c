/*
 * Implements the window shell without a display: windows live as records in a vector, emitted
 * events are copied into a list and handed to a listener, and the main thread is a thread the
 * shell starts itself that runs queued work in order. start launches that thread and posts the
 * set-up hook as its first work, waiting for the outcome; invoke posts each page command there,
 * where dispatch hands it to the command handler. stop closes the queue, and the loop runs what is
 * left before it ends. Windows, events and the queue each have a mutex of their own.
 */
#include "shell/headless/headless_shell.h"

#include <fmt/format.h>

#include <algorithm>
#include <future>

#include "shell/bridge_rules.h"

namespace pelliquart::shell {

namespace {

std::string window_not_found(std::string_view label) {
    return fmt::format("window not found: {}", label);
}

}  // namespace

HeadlessShell::HeadlessShell(AppDirs dirs, std::vector<WindowInfo> windows)
    : dirs_(std::move(dirs)), windows_(std::move(windows)) {}

HeadlessShell::~HeadlessShell() {
    stop();
}

void HeadlessShell::install_setup_hook(SetupHook hook) {
    setup_hook_ = std::move(hook);
}

void HeadlessShell::install_command_handler(std::shared_ptr<CommandHandler> handler) {
    handler_ = std::move(handler);
}

ShellResult HeadlessShell::start() {
    {
        std::lock_guard lock(queue_mutex_);
        if (main_thread_.joinable()) return std::unexpected(std::string("the shell is already running"));
        accepting_ = true;
        stopping_ = false;
    }
    // accepting_ is already true, so work posted before the loop has recorded its thread id is
    // queued, not refused.
    main_thread_ = std::thread([this] { run_main_loop(); });

    std::promise<std::expected<void, std::string>> setup_done;
    auto setup_result = setup_done.get_future();
    // The hook's outcome travels back through the promise; capturing it by reference holds because
    // start blocks on the future below until the work has run.
    auto posted = post_to_main_thread([this, &setup_done] {
        setup_done.set_value(setup_hook_ ? setup_hook_() : std::expected<void, std::string>{});
    });
    if (!posted) return posted;
    // Set-up runs to its end before the first command; it has no limit of its own, like a real event loop.
    auto result = setup_result.get();
    if (result) return {};
    stop();
    return std::unexpected(fmt::format("Failed to setup app: {}", result.error()));
}

void HeadlessShell::stop() {
    {
        std::lock_guard lock(queue_mutex_);
        accepting_ = false;
        stopping_ = true;
    }
    queue_ready_.notify_all();
    // A thread cannot join itself, so stop called from work on the main loop only closes the queue
    // and lets the loop end by itself.
    if (main_thread_.joinable() && std::this_thread::get_id() != main_thread_.get_id()) main_thread_.join();
}

void HeadlessShell::run_main_loop() {
    main_thread_id_.store(std::this_thread::get_id());
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(queue_mutex_);
            queue_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Only an empty queue ends the loop: after stop, work already queued still runs, and
            // the loop returns once it has drained.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs outside the lock, so work may post more work, release objects or call stop without
        // blocking on queue_mutex_.
        work();
    }
}

ShellResult HeadlessShell::post_to_main_thread(std::function<void()> work) {
    {
        std::lock_guard lock(queue_mutex_);
        if (!accepting_) return std::unexpected(std::string("the main loop is not running"));
        queue_.push_back(std::move(work));
    }
    queue_ready_.notify_one();
    return {};
}

void HeadlessShell::release_on_main_thread(std::shared_ptr<void> object) {
    if (on_main_thread()) return;
    {
        std::lock_guard lock(queue_mutex_);
        if (!accepting_) {
            // Once the queue is closed the object is held in released_at_end_ and goes with the
            // shell's own members when the shell is destroyed.
            released_at_end_.push_back(std::move(object));
            return;
        }
        // The empty task only carries the object; the loop destroys the task after running it, on
        // the main thread, which releases the object there.
        queue_.push_back([object = std::move(object)] {});
    }
    queue_ready_.notify_one();
}

bool HeadlessShell::on_main_thread() const {
    return std::this_thread::get_id() == main_thread_id_.load();
}

void HeadlessShell::invoke(std::string command, nlohmann::json arguments, std::string window,
                           Reply::Callback on_answer) {
    Invocation invocation{std::move(command), std::move(arguments), std::move(window),
                          Reply(std::move(on_answer))};
    // Reply is move-only while std::function needs a copyable callable, so the invocation is
    // shared and moved out when the work runs.
    auto shared = std::make_shared<Invocation>(std::move(invocation));
    auto posted = post_to_main_thread([this, shared] { dispatch(std::move(*shared)); });
    // When the queue is closed the reply is rejected at once, on the calling thread, with the
    // shell's error text.
    if (!posted) shared->reply.reject(posted.error());
}

void HeadlessShell::dispatch(Invocation invocation) {
    // A false answer leaves the reply pending, so the shell still answers it with the
    // unknown-command refusal.
    if (handler_ && handler_->invoke(invocation)) return;
    invocation.reply.reject(unknown_command_refusal(invocation.command));
}

void HeadlessShell::set_event_listener(std::function<void(const EmittedEvent&)> listener,
                                       EventRecord record) {
    std::lock_guard lock(events_mutex_);
    listener_ = std::move(listener);
    record_ = record;
}

std::vector<EmittedEvent> HeadlessShell::emitted_events() const {
    std::lock_guard lock(events_mutex_);
    return events_;
}

ShellResult HeadlessShell::emit(std::string_view event, std::string_view payload_json) {
    EmittedEvent emitted{std::string(event), std::string(payload_json)};
    std::function<void(const EmittedEvent&)> listener;
    {
        std::lock_guard lock(events_mutex_);
        if (record_ == EventRecord::Kept) events_.push_back(emitted);
        // The listener is copied under the lock and called outside it, so a listener may emit
        // again or replace itself without deadlocking; the event is recorded before the listener
        // sees it.
        listener = listener_;
    }
    if (listener) listener(emitted);
    return {};
}

std::optional<WindowInfo> HeadlessShell::window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    auto found =
        std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.label == label; });
    if (found == windows_.end()) return std::nullopt;
    return *found;
}

ShellResult HeadlessShell::change_window(std::string_view label,
                                         const std::function<void(WindowInfo&)>& change) {
    std::lock_guard lock(windows_mutex_);
    auto found =
        std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.label == label; });
    if (found == windows_.end()) return std::unexpected(window_not_found(label));
    // The change runs while windows_mutex_ is held; it must not call back into the window methods,
    // which would lock the same mutex again.
    change(*found);
    return {};
}

ShellResult HeadlessShell::show_window(std::string_view label) {
    return change_window(label, [](WindowInfo& w) { w.visible = true; });
}

ShellResult HeadlessShell::hide_window(std::string_view label) {
    return change_window(label, [](WindowInfo& w) {
        w.visible = false;
        w.focused = false;
    });
}

ShellResult HeadlessShell::focus_window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto found =
        std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.label == label; });
    if (found == windows_.end()) return std::unexpected(window_not_found(label));
    // Clearing every window first leaves at most one focused window; focusing does not make a
    // hidden window visible.
    for (auto& other : windows_)
        other.focused = false;
    found->focused = true;
    return {};
}

ShellResult HeadlessShell::present_window(std::string_view label, std::uint32_t) {
    // The window lock is released between the two steps, so a window closed in between makes the
    // focus step fail after the show succeeded; the user time is not used here.
    if (auto shown = show_window(label); !shown) return shown;
    return focus_window(label);
}

ShellResult HeadlessShell::close_window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto found =
        std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.label == label; });
    if (found == windows_.end()) return std::unexpected(window_not_found(label));
    windows_.erase(found);
    return {};
}

ShellResult HeadlessShell::set_window_position(std::string_view label, LogicalPosition position) {
    return change_window(label, [position](WindowInfo& w) { w.position = position; });
}

std::expected<bool, std::string> HeadlessShell::is_window_visible(std::string_view label) const {
    auto found = window(label);
    if (!found) return std::unexpected(window_not_found(label));
    return found->visible;
}

}  // namespace pelliquart::shell
