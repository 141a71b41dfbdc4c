#include "notifications/notification_commands.h"

#include "notifications/notifications.h"

namespace pelliquart::notifications {

void register_notification_commands(CommandRegistry& registry) {
    // A task: the post is a round trip to the notification service, which the main thread never waits on.
    registry.add_task(
        "send_native_notification",
        [](const CommandContext& context, std::string title, std::optional<std::string> body) {
            return send_native_notification(context.app.desktop().notifier.get(), title, body);
        },
        arg<std::string>("title"), arg<std::optional<std::string>>("body"));
}

std::string app_notification_permission(App& app) {
    return notification_permission(app.desktop().notifier.get());
}

}  // namespace pelliquart::notifications
