// The running application on the GTK window shell, its parts declared in the order in which they must end,
// and the steps that end them once the event loop is over.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "commands/app.h"
#include "commands/dispatcher.h"
#include "config/app_context.h"
#include "runtime/runtime.h"
#include "shell/gtk/gtk_shell.h"

namespace pelliquart {

struct ApplicationParts {
    ApplicationParts(std::shared_ptr<const AppContext> context, shell::GtkShellOptions options,
                     RuntimeOptions runtime_options = default_runtime_options())
        : shell(std::move(context), std::move(options)), runtime(runtime_options), app(shell, runtime) {}

    // Command tasks and their answers refer to the shell: the run time with every task it holds, and the
    // handle that refers to both, end before the shell does.
    shell::GtkShell shell;
    Runtime runtime;
    App app;
};

// After the event loop: ends a recording under way, lets every save the page had sent run to its end, in
// order and until `saves_deadline`, then stops the run time's pools and destroys the work still queued on
// them while the shell still lives. Answers how much long work was left running: when that is not 0 the
// process must end without destroying the parts, which that work still uses.
std::size_t end_after_event_loop(ApplicationParts& parts, const Dispatcher& dispatcher,
                                 std::chrono::steady_clock::time_point saves_deadline);

}  // namespace pelliquart
