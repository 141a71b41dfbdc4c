/*
 * Posts native notifications through the shell's notifier without waiting for them. post hands
 * each notification over with a callback that logs the outcome once the service answers, so both
 * operations answer success at once and a failure shows only in the log. send_notification first
 * builds a small JSON payload by hand and emits it to the pages, then posts;
 * send_native_notification only posts. With no notifier, the callback runs at once with an error.
 */
#include "notifications/notifications.h"

#include "log/lib_target.h"
#include "log/log.h"
#include "log/log_line.h"
#include "model/json_writer.h"

namespace pelliquart::notifications {
namespace {

using logging::bounded_log_text;

// The answer comes later, so the caller (a run among them) never waits on the notification service.
void post(shell::Notifier* notifier, const shell::Notification& notification, shell::PostDone done) {
    // With no notifier the callback runs on the calling thread before post returns, so that
    // failure is still only logged and never answered.
    if (notifier == nullptr)
        return done(std::unexpected(std::string("the window shell posts no notifications")));
    notifier->post(notification, std::move(done));
}

}  // namespace

std::string notification_permission(shell::Notifier* notifier) {
    return notifier != nullptr ? notifier->permission_state() : std::string("denied");
}

std::expected<void, std::string> send_notification(shell::Notifier* notifier, const shell::Emitter& emit,
                                                   std::string_view title, std::string_view body) {
    // Members in ascending key order.
    std::string payload = "{\"body\":";
    // The payload is built as text rather than as a Json tree; append_json_string adds each string
    // as a JSON string.
    append_json_string(payload, body);
    payload += ",\"title\":";
    append_json_string(payload, title);
    payload += "}";
    // An empty emitter skips the emit, and the emit's result is dropped, so a failed emit never
    // stops the post.
    if (emit) (void)emit("app-notification", payload);

    post(notifier, {std::string(title), std::string(body)},
         [title = bounded_log_text(title)](shell::ShellResult posted) {
             if (!posted) {
                 logging::warn(notifications_target, "Native notification could not be posted: {}",
                               bounded_log_text(posted.error()));
                 return;
             }
             logging::debug(notifications_target, "Native notification sent: {}", title);
         });
    return {};
}

std::expected<void, std::string> send_native_notification(shell::Notifier* notifier, const std::string& title,
                                                          const std::optional<std::string>& body) {
    logging::info(lib_target, "Sending native notification: {}", bounded_log_text(title));
    post(notifier, {title, body}, [](shell::ShellResult posted) {
        if (!posted) {
            logging::warn(lib_target, "Native notification could not be posted: {}",
                          bounded_log_text(posted.error()));
            return;
        }
        logging::info(lib_target, "Native notification sent successfully");
    });
    return {};
}

}  // namespace pelliquart::notifications
