#include "shell/gtk/libnotify_notifier.h"

#include <libnotify/notify.h>

namespace pelliquart::shell {

LibnotifyNotifier::LibnotifyNotifier(const std::string& app_name) {
    // Another part of the process may have set libnotify up already; then it is that part's to end.
    owns_library_ = !notify_is_initted();
    initialised_ = notify_init(app_name.c_str());
}

LibnotifyNotifier::~LibnotifyNotifier() {
    if (initialised_ && owns_library_) notify_uninit();
}

ShellResult LibnotifyNotifier::post(const Notification& notification) {
    std::lock_guard lock(mutex_);
    if (!initialised_) return std::unexpected(std::string("libnotify could not be initialised"));
    NotifyNotification* posted = notify_notification_new(
        notification.title.c_str(), notification.body ? notification.body->c_str() : nullptr, nullptr);
    // The service answers at once; a missing service fails the call (D-Bus's own time limit bounds it).
    GError* failure = nullptr;
    const bool shown = notify_notification_show(posted, &failure);
    g_object_unref(posted);
    if (shown) return {};
    std::string message = failure ? failure->message : "the notification service refused the notification";
    g_clear_error(&failure);
    return std::unexpected(message);
}

}  // namespace pelliquart::shell
