#include "notifications/notifications.h"

#include "log/lib_target.h"
#include "log/log.h"
#include "model/json_writer.h"

namespace pelliquart::notifications {
namespace {

shell::ShellResult post(shell::Notifier* notifier, const shell::Notification& notification) {
    if (notifier == nullptr) return std::unexpected(std::string("the window shell posts no notifications"));
    return notifier->post(notification);
}

}  // namespace

std::string notification_permission(shell::Notifier* notifier) {
    return notifier != nullptr ? notifier->permission_state() : std::string("denied");
}

std::expected<void, std::string> send_notification(shell::Notifier* notifier, const shell::Emitter& emit,
                                                   std::string_view title, std::string_view body) {
    // Members in ascending key order.
    std::string payload = "{\"body\":";
    append_json_string(payload, body);
    payload += ",\"title\":";
    append_json_string(payload, title);
    payload += "}";
    if (emit) (void)emit("app-notification", payload);

    auto posted = post(notifier, {std::string(title), std::string(body)});
    if (!posted) {
        logging::warn(notifications_target, "Native notification could not be posted: {}", posted.error());
        return {};
    }
    logging::debug(notifications_target, "Native notification sent: {}", title);
    return {};
}

std::expected<void, std::string> send_native_notification(shell::Notifier* notifier, const std::string& title,
                                                          const std::optional<std::string>& body) {
    logging::info(lib_target, "Sending native notification: {}", title);
    auto posted = post(notifier, {title, body});
    if (!posted) {
        logging::warn(lib_target, "Native notification could not be posted: {}", posted.error());
        return {};
    }
    logging::info(lib_target, "Native notification sent successfully");
    return {};
}

}  // namespace pelliquart::notifications
