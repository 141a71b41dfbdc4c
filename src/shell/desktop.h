// The desktop facilities that a window shell brings besides its windows: the menu bar, the tray, native
// notifications, the menu-click channel they share, and the request to end the application.
#pragma once

#include <functional>
#include <memory>

#include "shell/menu.h"
#include "shell/notifier.h"
#include "shell/tray.h"

namespace pelliquart::shell {

struct DesktopServices {
    std::shared_ptr<MenuEvents> menu_events;
    std::shared_ptr<MenuHost> menu;
    std::shared_ptr<TrayHost> tray;
    std::shared_ptr<Notifier> notifier;
    // Ends the application with the status; the event loop stops and the process exits. Any thread.
    std::function<void(int status)> exit_application;
};

}  // namespace pelliquart::shell
