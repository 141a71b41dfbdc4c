// Native notifications: the internal operation that repeats each notification to the pages before posting it,
// and the page command that only posts. Neither waits for the notification service: the outcome is logged
// when it answers, and a notification that cannot be posted is logged, never answered as an error. Page text
// is escaped before it reaches a log line.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/emitter.h"
#include "shell/notifier.h"

namespace pelliquart::notifications {

inline constexpr std::string_view notifications_target = "pelliquart_lib::notifications";

// The notification permission state that the shell reports ("denied" when the shell posts no notifications).
std::string notification_permission(shell::Notifier* notifier);

// Emits "app-notification" ({"body", "title"}) to every window, then posts the notification. Always succeeds.
std::expected<void, std::string> send_notification(shell::Notifier* notifier, const shell::Emitter& emit,
                                                   std::string_view title, std::string_view body);

// The body of the command "send_native_notification": posts a notification, with a body only when one is
// given, and answers null.
std::expected<void, std::string> send_native_notification(shell::Notifier* notifier, const std::string& title,
                                                          const std::optional<std::string>& body);

}  // namespace pelliquart::notifications
