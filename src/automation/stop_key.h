// The one key that stops a recording, a playback or a run from the user's keyboard: Control+Escape, with or
// without Shift (the pages' Control stands where a Mac has Command). Only the key down counts; input that
// this process synthesises never reaches a capture, so a macro cannot stop itself.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace pelliquart::automation {

inline constexpr std::uint16_t escape_key_code = 53;

bool is_stop_key(const platform::CapturedEvent& event);

// Watches the user's keyboard on a thread of its own, from its start until it is destroyed, and calls
// `on_stop` on that thread at the first stop key. The destructor joins the thread within one capture slice.
class StopKeyWatcher {
  public:
    // The capture's error when it cannot be opened.
    static std::expected<std::unique_ptr<StopKeyWatcher>, std::string> start(platform::Platform& platform,
                                                                             std::function<void()> on_stop);
    ~StopKeyWatcher();
    StopKeyWatcher(const StopKeyWatcher&) = delete;
    StopKeyWatcher& operator=(const StopKeyWatcher&) = delete;

  private:
    StopKeyWatcher() = default;
    void run(std::unique_ptr<platform::InputCapture> capture, std::function<void()> on_stop);

    std::atomic<bool> ending_{false};
    std::thread thread_;
};

}  // namespace pelliquart::automation
