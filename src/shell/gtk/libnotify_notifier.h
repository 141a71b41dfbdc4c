// Native notifications through libnotify: each post is a call to the session's notification service.
#pragma once

#include <mutex>
#include <string>

#include "shell/notifier.h"

namespace pelliquart::shell {

class LibnotifyNotifier final : public Notifier {
  public:
    // `app_name` is the name under which the service shows the application's notifications.
    explicit LibnotifyNotifier(const std::string& app_name);
    ~LibnotifyNotifier() override;
    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    // This desktop keeps no permission for notifications: they are always allowed.
    std::string permission_state() override { return "granted"; }
    ShellResult post(const Notification& notification) override;

  private:
    std::mutex mutex_;  // libnotify keeps one connection for the process; posts go through it one at a time
    bool initialised_ = false;
    bool owns_library_ = false;
};

}  // namespace pelliquart::shell
