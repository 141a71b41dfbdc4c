// The set-up steps of this build: each subsystem adds its own line here as it joins the application.
#include "app/setup.h"

namespace pelliquart {

SetupSteps product_setup_steps() {
    SetupSteps steps;
    return steps;
}

}  // namespace pelliquart
