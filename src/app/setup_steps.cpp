// The set-up steps of this build: each subsystem adds its own line here as it joins the application.
#include "app/setup.h"

#include "app/store_commands.h"

namespace pelliquart {

SetupSteps product_setup_steps() {
    SetupSteps steps;
    steps.open_database = open_startup_database;
    return steps;
}

}  // namespace pelliquart
