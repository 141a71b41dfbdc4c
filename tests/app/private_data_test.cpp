// The application's data stays private to the user after a start, whatever the umask and whatever modes an
// older version left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>

#include "app/commands.h"
#include "app/logging_setup.h"
#include "app/setup.h"
#include "commands/dispatcher.h"
#include "log/log.h"
#include "model/json_write.h"
#include "model/preferences.h"
#include "shell/app_dirs.h"
#include "shell/headless/headless_desktop.h"
#include "shell/headless/headless_shell.h"
#include "support/temporary_directory.h"

namespace pelliquart {
namespace {

// Answers 0 when stat fails, so a missing file fails its expected mode instead of the test
// erroring out. Masking with 07777 keeps the setuid, setgid and sticky bits, so an extra bit fails
// too.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// Starts the application as the harness does (log set-up, then set-up with this build's steps) and runs a
// few commands that write files, all under a umask that takes nothing away.
class PrivateData : public ::testing::Test {
  protected:
    // Points XDG_DATA_HOME at the temporary home so that resolve_app_dirs places the data there;
    // the 1 overwrites any value already set.
    PrivateData() {
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        // A umask of 0 removes no bits, so any private mode seen later was set by the application
        // itself. The old mask is kept and restored in the destructor.
        previous_umask_ = ::umask(0);
    }
    ~PrivateData() override {
        ::umask(previous_umask_);
        ::unsetenv("XDG_DATA_HOME");
    }

    void start_and_write() {
        auto dirs = shell::resolve_app_dirs("com.pelliquart.app");
        ASSERT_TRUE(dirs.has_value()) << dirs.error();
        Runtime runtime{{2, 1}};
        shell::HeadlessShell shell(*dirs, {});
        App app(shell, runtime);
        shell::HeadlessDesktop desktop;
        app.set_desktop(desktop.services());
        // Passed with no console and no shell.
        auto logger = configure_logging({nullptr, nullptr, dirs->logs});
        ASSERT_TRUE(logger.has_value()) << logger.error();
        logging::install_logger(*logger);
        const SetupSteps steps = product_setup_steps();
        // The hook captures app and steps by reference; both live on this stack frame until after
        // shell.stop().
        shell.install_setup_hook([&app, &steps] { return setup(app, steps); });
        shell.install_command_handler(std::make_shared<Dispatcher>(app, build_command_registry()));
        // ASSERT ends the test here if the shell fails to start, before any command is invoked.
        ASSERT_TRUE(shell.start().has_value());

        const std::pair<const char*, Json> calls[] = {
            {"save_preferences", Json{{"preferences", Json::parse(write_json_text(AppPreferences{}))}}},
            {"save_emergency_data", Json{{"filename", "crash-1"}, {"data", {{"a", 1}}}}},
            {"clear_run_history", Json::object()},  // a write, so that the database has its -wal file
        };
        for (const auto& [name, arguments] : calls) {
            SCOPED_TRACE(name);
            // Each reply arrives through a promise. The ten-second bound makes a reply that never
            // comes fail this call instead of hanging the test.
            std::promise<shell::Reply::Answer> answered;
            auto answer = answered.get_future();
            shell.invoke(name, arguments, "main",
                         [&answered](shell::Reply::Answer value) { answered.set_value(std::move(value)); });
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            const auto value = answer.get();
            EXPECT_TRUE(value.has_value()) << value.error();
        }
        // Modes are looked at while the database is open, when its -wal and -shm files exist.
        check_modes();
        // Shuts down the shell, then the runtime, then removes the global logger so later tests do
        // not log through this one.
        shell.stop();
        runtime.shutdown();
        logging::install_logger(nullptr);
    }

    std::filesystem::path data() const { return home_.path() / "com.pelliquart.app"; }

    void check_modes() {
        // Folders must be 0700 and every file 0600, including the database's -wal and -shm
        // companions.
        const std::pair<std::filesystem::path, mode_t> expected[] = {
            {data(), 0700},
            {data() / "logs", 0700},
            {data() / "recovery", 0700},
            {data() / "logs" / "Pelliquart.log", 0600},
            {data() / "pelliquart.db", 0600},
            {data() / "pelliquart.db-wal", 0600},
            {data() / "pelliquart.db-shm", 0600},
            {data() / "preferences.json", 0600},
            {data() / "recovery" / "crash-1.json", 0600},
        };
        for (const auto& [path, mode] : expected) {
            SCOPED_TRACE(path.string());
            EXPECT_EQ(mode_of(path), mode);
        }
    }

    testing::TemporaryDirectory home_;
    mode_t previous_umask_ = 0;
};

TEST_F(PrivateData, AFreshStartCreatesEverythingPrivate) {
    start_and_write();
}

// Rebuilds an older layout before the start, with folders at 0755 and a log at 0644 that already
// has content. The same check_modes then requires the start to tighten all of them.
TEST_F(PrivateData, AStartMakesFoldersAndTheLogThatAnOlderVersionLeftOpenPrivate) {
    for (const auto& folder : {data(), data() / "logs", data() / "recovery"}) {
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    std::ofstream(data() / "logs" / "Pelliquart.log") << "[2024-01-01][00:00:00][pelliquart_lib][INFO] old\n";
    ASSERT_EQ(::chmod((data() / "logs" / "Pelliquart.log").c_str(), 0644), 0);
    start_and_write();
}

}  // namespace
}  // namespace pelliquart
