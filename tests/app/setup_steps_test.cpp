// The set-up of this build on the headless desktop: the lines that the menu, tray and notification steps add,
// what they install, and the failure texts when the shell lacks a facility.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_menu.h"
#include "app/setup.h"
#include "shell/headless/headless_desktop.h"
#include "shell/headless/headless_shell.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "tray/tray.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"

namespace pelliquart {
namespace {

using ::testing::ElementsAre;

struct Boot {
    // The start-up database goes to a folder of the test's own.
    testing::TemporaryDirectory data_home;
    Boot() { ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1); }
    ~Boot() { ::unsetenv("XDG_DATA_HOME"); }
    testing::LogCapture log;
    Runtime runtime{{1, 1}};
    shell::HeadlessShell shell{{"/nonexistent/data", "/nonexistent/data/logs"}, {}};
    App app{shell, runtime};
    shell::HeadlessDesktop desktop;
    SetupSteps steps = product_setup_steps();

    shell::ShellResult start() {
        shell.install_setup_hook([this] { return setup(app, steps); });
        return shell.start();
    }
};

TEST(SetupSteps, InstallTheMenuBarTheTrayAndAskForTheNotificationPermission) {
    Boot boot;
    boot.app.set_desktop(boot.desktop.services());

    ASSERT_TRUE(boot.start().has_value());

    auto messages = boot.log.messages();
    messages.resize(std::min<std::size_t>(messages.size(), 6));  // the later steps belong to other subsystems
    EXPECT_THAT(messages,
                ElementsAre("🚀 Application starting up", "Notification permission granted: granted",
                            "Setting up native menu system", "Native menu system initialized successfully",
                            "This is an info message (production)", "This is a warning message"));
    EXPECT_EQ(boot.desktop.menu()->installed(), build_app_menu());
    auto icon = boot.desktop.tray()->icon(tray::tray_id);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->menu, tray::build_tray_menu(false));
    EXPECT_EQ(icon->image, tray::load_tray_icon());
    auto tray = boot.app.state().get<tray::Tray>();
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->recording());
}

TEST(SetupSteps, AShellWithoutAFacilityEndsStartUpAtThatStep) {
    struct Case {
        const char* name;
        bool menu;
        bool tray;
        std::string expected_error;
    };
    const Case cases[] = {
        {"no menu bar", false, true, "Failed to setup app: the window shell has no application menu"},
        {"no tray", true, false,
         "Failed to setup app: Failed to initialize tray icon: the window shell has no tray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boot boot;
        auto services = boot.desktop.services();
        if (!c.menu) services.menu.reset();
        if (!c.tray) services.tray.reset();
        boot.app.set_desktop(services);

        auto started = boot.start();

        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), c.expected_error);
    }
}

}  // namespace
}  // namespace pelliquart
