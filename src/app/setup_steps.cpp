// The set-up steps of this build: each subsystem adds its own line here as it joins the application.
#include "app/setup.h"

#include "app/app_menu.h"
#include "app/recording_during_run.h"
#include "automation/automation_commands.h"
#include "automation/recording_commands.h"
#include "keep_awake/keep_awake_commands.h"
#include "notifications/notification_commands.h"
#include "runs/run_commands.h"
#include "store/store_commands.h"
#include "tray/tray_commands.h"

namespace pelliquart {

SetupSteps product_setup_steps() {
    SetupSteps steps;
    steps.notification_permission = notifications::app_notification_permission;
    steps.install_menu = install_app_menu;
    steps.install_tray = [](App& app) {
        return tray::install_tray(app, automation::tray_recording_stop(app),
                                  automation::tray_menu_quits(app));
    };
    steps.create_automation_manager = automation::create_automation_manager;
    steps.open_database = open_startup_database;
    steps.create_run_manager = [](App& app) {
        runs::create_run_manager(app);
        refuse_recording_during_runs(app);
    };
    steps.create_keep_awake_manager = keep_awake::create_keep_awake_manager;
    return steps;
}

}  // namespace pelliquart
