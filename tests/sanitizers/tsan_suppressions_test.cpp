// The checked-in ThreadSanitizer suppressions must leave a race in our own code reported, whichever library
// called the code that races: they are there for the libraries' own accesses only.

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/wait.h>

#include <string>

namespace {

// What ThreadSanitizer exits with once it has reported, chosen apart from the program's own exit codes.
constexpr int reported_exit_code = 66;

struct Outcome {
    int exit_code = -1;
    std::string errors;
};

Outcome run_race(const std::string& mode) {
    gchar* argv[] = {const_cast<gchar*>(PELLIQUART_LIBRARY_DISPATCHED_RACE), const_cast<gchar*>(mode.c_str()),
                     nullptr};
    gchar** envp = g_get_environ();
    // The options of `make tsan`.
    const std::string options =
        std::string("suppressions=") + PELLIQUART_TSAN_SUPPRESSIONS +
        ":ignore_noninstrumented_modules=1:halt_on_error=1:exitcode=" + std::to_string(reported_exit_code);
    envp = g_environ_setenv(envp, "TSAN_OPTIONS", options.c_str(), TRUE);
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    Outcome outcome;
    // The program bounds its own wait for each race, so this run ends by itself.
    if (g_spawn_sync(nullptr, argv, envp, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &errors,
                     &status, &error)) {
        if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
        outcome.errors = errors;
    } else {
        outcome.errors = error->message;
        g_error_free(error);
    }
    g_free(errors);
    g_strfreev(envp);
    return outcome;
}

TEST(TsanSuppressions, RaceOfOursBelowALibraryFrameIsReported) {
    struct Case {
        const char* mode;
        const char* dispatcher;
        const char* racing_function;  // ours, called by the library
    };
    const Case cases[] = {
        {"idle", "an idle callback dispatched by GLib's main loop", "write_when_thread_has"},
        {"task", "a GIO task's worker on GLib's thread pool", "write_in_task"},
        {"signal", "a handler run by a GObject signal emission", "write_when_cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dispatcher);
        const Outcome outcome = run_race(c.mode);
        EXPECT_EQ(outcome.exit_code, reported_exit_code) << outcome.errors;
        EXPECT_NE(outcome.errors.find("WARNING: ThreadSanitizer: data race"), std::string::npos)
            << outcome.errors;
        EXPECT_NE(outcome.errors.find(std::string("#0 ") + c.racing_function), std::string::npos)
            << outcome.errors;
    }
}

}  // namespace
