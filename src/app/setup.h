// The set-up hook: runs once on the main thread when the windows exist, writes the start-up lines and builds
// the menu, the tray and the managed state in a fixed order. It fails at three points only: menu, tray,
// database.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "commands/app.h"

namespace pelliquart {

// The parts of set-up that other subsystems provide. Each subsystem fills in its own member; an empty member
// is a part that this build does not have, and its step (with its log lines) does not happen.
struct SetupSteps {
    // Answers the notification permission state ("granted", "denied", "prompt", "prompt-with-rationale").
    std::function<std::string(App&)> notification_permission;
    // Builds and installs the application menu, then registers its menu-event listener.
    std::function<std::expected<void, std::string>(App&)> install_menu;
    // Registers the tray state, builds the tray icon with its menu, then registers the tray's menu listener.
    std::function<std::expected<void, std::string>(App&)> install_tray;
    // Each of these builds one manager and registers it as managed state; none can fail.
    std::function<void(App&)> create_automation_manager;
    // Opens the start-up database connection and registers it; the error is the store's own text.
    std::function<std::expected<void, std::string>(App&)> open_database;
    std::function<void(App&)> create_run_manager;
    std::function<void(App&)> create_keep_awake_manager;
};

// The steps that this build provides.
SetupSteps product_setup_steps();

std::expected<void, std::string> setup(App& app, const SetupSteps& steps);

}  // namespace pelliquart
