/*
 * Watches the user's keyboard for the stop key on a thread of its own. start opens a capture and
 * hands it, with on_stop, to a thread that runs run. run dispatches capture slices until the stop
 * key is seen, the capture fails, or the destructor sets ending_. on_stop runs on that thread, and
 * only when the key was seen before destruction began.
 */
#include "automation/stop_key.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "log/log.h"

namespace pelliquart::automation {
namespace {

constexpr std::string_view stop_key_target = "pelliquart_lib::automation::native";
// 25 ms: how long one capture slice waits for input; the destructor returns within about this time.
constexpr std::chrono::milliseconds watch_slice{25};

}  // namespace

bool is_stop_key(const platform::CapturedEvent& event) {
    if (event.type != platform::EventType::KeyDown || event.key_code != escape_key_code) return false;
    if (!(event.flags & platform::flags::control)) return false;
    // Shift may be held, but Command or Option rule the key out: Control+Shift+Escape stops, while
    // Control+Command+Escape does not.
    return !(event.flags & (platform::flags::command | platform::flags::alternate));
}

std::expected<std::unique_ptr<StopKeyWatcher>, std::string> StopKeyWatcher::start(
    platform::Platform& platform, std::function<void()> on_stop) {
    auto capture = platform.open_capture();
    if (!capture) return std::unexpected(capture.error());
    // The thread keeps a raw pointer to the watcher, so the destructor's join must keep the
    // watcher alive until the thread ends.
    std::unique_ptr<StopKeyWatcher> watcher(new StopKeyWatcher());
    try {
        watcher->thread_ = std::thread(
            [self = watcher.get(), capture = std::move(*capture), on_stop = std::move(on_stop)]() mutable {
                self->run(std::move(capture), std::move(on_stop));
            });
    } catch (const std::system_error&) {
        return std::unexpected(std::string("Failed to spawn the stop key thread"));
    }
    pthread_setname_np(watcher->thread_.native_handle(), "stop-key");
    return watcher;
}

StopKeyWatcher::~StopKeyWatcher() {
    ending_.store(true);
    if (thread_.joinable()) thread_.join();
}

void StopKeyWatcher::run(std::unique_ptr<platform::InputCapture> capture, std::function<void()> on_stop) {
    bool pressed = false;
    const platform::InputCapture::Sink sink = [&](const platform::CapturedEvent& event) {
        if (!pressed && is_stop_key(event)) pressed = true;
    };
    while (!ending_.load() && !pressed) {
        auto delivered = capture->dispatch(watch_slice, sink);
        if (!delivered) {
            // Without the capture the key cannot be seen; the page's own stop still works.
            logging::warn(stop_key_target, "Stop key capture ended: {}", delivered.error());
            return;
        }
    }
    // A key seen in the slice during which destruction began calls nothing.
    if (pressed && !ending_.load()) {
        logging::info(stop_key_target, "Stop key pressed: stopping what plays");
        on_stop();
    }
}

}  // namespace pelliquart::automation
