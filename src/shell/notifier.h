// Native desktop notifications as the shell posts them. Knows nothing of the system that runs inside it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace pelliquart::shell {

struct Notification {
    std::string title;
    std::optional<std::string> body;  // none: the notification has no body
    friend bool operator==(const Notification&, const Notification&) = default;
};

// Receives the outcome of one post.
using PostDone = std::function<void(ShellResult)>;

class Notifier {
  public:
    virtual ~Notifier() = default;
    // "granted", "denied", "prompt" or "prompt-with-rationale".
    virtual std::string permission_state() = 0;
    // Hands the notification to the desktop's notification service and returns without waiting for the
    // service: a slow or hung service never holds up the caller. `done` runs at most once with the outcome
    // (the error says why it could not be posted), now or later on another thread, within the notifier's time
    // limit. Safe from any thread.
    virtual void post(const Notification& notification, PostDone done) = 0;
};

}  // namespace pelliquart::shell
