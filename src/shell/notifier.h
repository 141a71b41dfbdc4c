// Native desktop notifications as the shell posts them. Knows nothing of the system that runs inside it.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace pelliquart::shell {

struct Notification {
    std::string title;
    std::optional<std::string> body;  // none: the notification has no body
    friend bool operator==(const Notification&, const Notification&) = default;
};

class Notifier {
  public:
    virtual ~Notifier() = default;
    // "granted", "denied", "prompt" or "prompt-with-rationale".
    virtual std::string permission_state() = 0;
    // Hands the notification to the desktop's notification service; the error says why it could not.
    // Safe from any thread.
    virtual ShellResult post(const Notification& notification) = 0;
};

}  // namespace pelliquart::shell
