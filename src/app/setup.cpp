#include "app/setup.h"

#include "log/log.h"

namespace pelliquart {

std::expected<void, std::string> setup(App& app, const SetupSteps& steps) {
    logging::info(lib_target, "🚀 Application starting up");
    logging::debug(lib_target, "App handle initialized for package: {}", product_name);

    if (steps.notification_permission) {
        logging::info(lib_target, "Notification permission granted: {}", steps.notification_permission(app));
    }

    if (steps.install_menu) {
        logging::info(lib_target, "Setting up native menu system");
        auto menu = steps.install_menu(app);
        if (!menu) {
            logging::error(lib_target, "Failed to create app menu: {}", menu.error());
            return menu;
        }
        logging::info(lib_target, "Native menu system initialized successfully");
    }

    logging::trace(lib_target, "This is a trace message (most verbose)");
    logging::debug(lib_target, "This is a debug message (development only)");
    logging::info(lib_target, "This is an info message (production)");
    logging::warn(lib_target, "This is a warning message");

    if (steps.install_tray) {
        auto tray = steps.install_tray(app);
        if (!tray) return std::unexpected("Failed to initialize tray icon: " + tray.error());
    }

    if (steps.create_automation_manager) {
        logging::info(lib_target, "Initializing automation manager...");
        steps.create_automation_manager(app);
        logging::info(lib_target, "Automation manager created successfully");
        logging::info(lib_target, "Automation manager stored in app state");
    }

    if (steps.open_database) {
        auto database = steps.open_database(app);
        if (!database) {
            logging::error(lib_target, "Failed to initialize database pool: {}", database.error());
            return database;
        }
        logging::info(lib_target, "Database connection pool initialized and stored in app state");
    }

    if (steps.create_run_manager) {
        steps.create_run_manager(app);
        logging::info(lib_target, "Run manager initialized and stored in app state");
    }

    if (steps.create_keep_awake_manager) {
        steps.create_keep_awake_manager(app);
        logging::info(lib_target, "Keep-awake manager initialized and stored in app state");
    }

    return {};
}

}  // namespace pelliquart
