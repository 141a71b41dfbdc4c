#include "notifications/notifications.h"

#include "log/log.h"
#include "model/json_writer.h"

namespace pelliquart::notifications {
namespace {

shell::ShellResult post(App& app, shell::Notification notification) {
    const auto& notifier = app.desktop().notifier;
    if (!notifier) return std::unexpected(std::string("the window shell posts no notifications"));
    return notifier->post(notification);
}

}  // namespace

std::string notification_permission(App& app) {
    const auto& notifier = app.desktop().notifier;
    return notifier ? notifier->permission_state() : std::string("denied");
}

std::expected<void, std::string> send_notification(App& app, std::string_view title, std::string_view body) {
    // Members in ascending key order.
    std::string payload = "{\"body\":";
    append_json_string(payload, body);
    payload += ",\"title\":";
    append_json_string(payload, title);
    payload += "}";
    (void)app.emit("app-notification", payload);

    auto posted = post(app, {std::string(title), std::string(body)});
    if (!posted) {
        logging::warn(notifications_target, "Native notification could not be posted: {}", posted.error());
        return {};
    }
    logging::debug(notifications_target, "Native notification sent: {}", title);
    return {};
}

std::expected<void, std::string> send_native_notification(App& app, const std::string& title,
                                                          const std::optional<std::string>& body) {
    logging::info(lib_target, "Sending native notification: {}", title);
    auto posted = post(app, {title, body});
    if (!posted) {
        logging::warn(lib_target, "Native notification could not be posted: {}", posted.error());
        return {};
    }
    logging::info(lib_target, "Native notification sent successfully");
    return {};
}

}  // namespace pelliquart::notifications
