// Native notifications through the session's notification service (org.freedesktop.Notifications), called
// without waiting: the answer arrives on the main loop, within the notifier's time limit.
#pragma once

#include <chrono>
#include <string>

#include "shell/notifier.h"

typedef struct _GDBusConnection GDBusConnection;

namespace pelliquart::shell {

class DbusNotifier final : public Notifier {
  public:
    // A notification service that has not answered by then is taken as failed.
    static constexpr std::chrono::milliseconds default_time_limit{5000};

    // `app_name` is the name under which the service shows the application's notifications.
    explicit DbusNotifier(std::string app_name, std::chrono::milliseconds time_limit = default_time_limit);
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    // This desktop keeps no permission for notifications: they are always allowed.
    std::string permission_state() override { return "granted"; }
    // The outcome reaches `done` on the main loop; when the main loop has ended by then, it never does.
    void post(const Notification& notification, PostDone done) override;

  private:
    std::string app_name_;
    std::chrono::milliseconds time_limit_;
    GDBusConnection* bus_ = nullptr;  // none: the session bus could not be reached
    std::string bus_failure_;
};

}  // namespace pelliquart::shell
