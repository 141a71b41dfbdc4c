// The process's start: builds the application configuration on a thread with an 8 MiB stack, creates the GTK
// window shell with the back end's logging, set-up hook and command handler, and runs the event loop on the
// calling (main) thread until the application ends.
#pragma once

namespace pelliquart {

// Exit status when building the configuration fails.
inline constexpr int configuration_failure_status = 101;

// Answers the process's exit status. `--automation` lets a WebDriver session drive the windows.
int run_application(int argc, char** argv);

}  // namespace pelliquart
