/*
 * Tests the menu bar's click handling and installation against a journaling fake shell, a fake
 * menu host and a shared MenuEvents source. Each test builds a fresh MenuFixture, so the journal,
 * the captured log and the desktop start empty. Clicks go either straight to handle_app_menu_event
 * or through events->deliver after install_app_menu. The last test adds the tray on the same
 * events.
 */
#include "app/app_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "support/fake_desktop.h"
#include "support/log_capture.h"
#include "tray/tray_commands.h"

namespace pelliquart {
namespace {

using logging::LogLevel;
using testing::CallJournal;
using testing::CapturedRecord;
using testing::FakeMenuHost;
using testing::JournalShell;
using testing::LogCapture;

// The desktop's only set parts are the menu events and the fake host; the other slots stay null,
// so tests that need a tray or an exit hook set the desktop again.
struct MenuFixture {
    CallJournal journal;
    JournalShell shell{journal};
    Runtime runtime{{1, 1}};
    App app{shell, runtime};
    std::shared_ptr<FakeMenuHost> host = std::make_shared<FakeMenuHost>();
    std::shared_ptr<shell::MenuEvents> events = std::make_shared<shell::MenuEvents>();
    MenuFixture() { app.set_desktop({events, host, nullptr, nullptr, nullptr}); }
};

TEST(AppMenu, EachOwnItemPushesItsEventWithANullPayload) {
    struct Case {
        std::string id;
        std::string clicked_line;
        std::string event;
    };
    const Case cases[] = {
        {"about", "About menu item clicked", "menu-about"},
        {"check-updates", "Check for Updates menu item clicked", "menu-check-updates"},
        {"preferences", "Preferences menu item clicked", "menu-preferences"},
        {"toggle-left-sidebar", "Toggle Left Sidebar menu item clicked", "menu-toggle-left-sidebar"},
        {"toggle-right-sidebar", "Toggle Right Sidebar menu item clicked", "menu-toggle-right-sidebar"},
    };
    // Each case gets its own capture and fixture, so one id's emit or log line cannot leak into
    // the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        LogCapture log;
        MenuFixture fixture;

        handle_app_menu_event(fixture.app, {c.id});

        EXPECT_EQ(fixture.journal.entries(), std::vector<std::string>{"emit " + c.event + " null"});
        // The debug lines around it are below the configured level.
        EXPECT_EQ(log.records(),
                  (std::vector<CapturedRecord>{{LogLevel::Info, "pelliquart_lib", c.clicked_line}}));
    }
}

TEST(AppMenu, IdsThatAreNotItsOwnPushNothing) {
    // Ids are compared exactly: the tray's items, other cases and padding are not the menu bar's.
    for (std::string id : {"quit_application", "open_pelliquart", "About", " about", "", "menu-about"}) {
        SCOPED_TRACE(id);
        LogCapture log;
        MenuFixture fixture;

        handle_app_menu_event(fixture.app, {id});

        EXPECT_TRUE(fixture.journal.entries().empty());
        EXPECT_TRUE(log.records().empty());
    }
}

TEST(AppMenu, AFailedPushIsLoggedAsAnError) {
    LogCapture log;
    MenuFixture fixture;
    // Makes the shell's emit fail with this text, which should then appear after the event name in
    // the error line.
    fixture.shell.emit_failure = "window gone";

    handle_app_menu_event(fixture.app, {"preferences"});

    EXPECT_EQ(log.records(),
              (std::vector<CapturedRecord>{
                  {LogLevel::Info, "pelliquart_lib", "Preferences menu item clicked"},
                  {LogLevel::Error, "pelliquart_lib", "Failed to emit menu-preferences event: window gone"},
              }));
}

TEST(AppMenu, InstallingPutsTheMenuBarInPlaceAndListensToClicks) {
    LogCapture log;
    MenuFixture fixture;

    ASSERT_TRUE(install_app_menu(fixture.app).has_value());
    ASSERT_TRUE(fixture.host->installed.has_value());
    EXPECT_EQ(*fixture.host->installed, build_app_menu());

    // A click delivered after installing reaches the handler through the listener that
    // install_app_menu registered.
    fixture.events->deliver({"check-updates"});
    EXPECT_EQ(fixture.journal.entries(), std::vector<std::string>{"emit menu-check-updates null"});
}

TEST(AppMenu, AMenuBarTheShellRefusesIsNotListenedTo) {
    MenuFixture fixture;
    fixture.host->failure = "no menu bar";

    auto installed = install_app_menu(fixture.app);

    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "no menu bar");
    // Had a listener been attached despite the refusal, this click would emit menu-about.
    fixture.events->deliver({"about"});
    EXPECT_TRUE(fixture.journal.entries().empty());
}

TEST(AppMenu, OwnItemIdsAreUniqueAndStandardItemsCarryNone) {
    std::set<std::string> ids;
    for (const auto& submenu : build_app_menu().submenus) {
        for (const auto& item : submenu.items) {
            SCOPED_TRACE(submenu.title + " / " + item.title);
            // Standard items are recognised by their kind, not their id, and must carry an empty
            // id.
            if (item.kind == shell::MenuItemKind::Own) {
                EXPECT_TRUE(ids.insert(item.id).second);
            } else {
                EXPECT_TRUE(item.id.empty());
            }
        }
    }
    EXPECT_EQ(ids, (std::set<std::string>{"about", "check-updates", "preferences", "toggle-left-sidebar",
                                          "toggle-right-sidebar"}));
}

// Both listeners get every click, each acting only on its own ids.
TEST(AppMenu, TheTrayAndTheMenuBarListenToTheSameClicks) {
    LogCapture log;
    MenuFixture fixture;
    auto tray = std::make_shared<testing::FakeTray>(fixture.journal);
    std::optional<int> exit_status;
    // Sets the desktop again, now with a fake tray and an exit hook that records its status;
    // quitting through the tray needs both.
    fixture.app.set_desktop(
        {fixture.events, fixture.host, tray, nullptr, [&exit_status](int status) { exit_status = status; }});
    ASSERT_TRUE(install_app_menu(fixture.app).has_value());
    ASSERT_TRUE(tray::install_tray(fixture.app, tray::stop_without_recorder).has_value());

    // The tray's quit id exits with status 0, while the menu-bar listener, seeing an id that is
    // not its own, emits nothing.
    fixture.events->deliver({"quit_application"});
    EXPECT_EQ(exit_status, 0);
    EXPECT_THAT(fixture.journal.entries(),
                ::testing::Not(::testing::Contains(::testing::StartsWith("emit"))));

    // Cleared so the next check shows that the about click does not quit.
    exit_status.reset();
    fixture.events->deliver({"about"});
    EXPECT_FALSE(exit_status.has_value());
    EXPECT_EQ(fixture.journal.entries().back(), "emit menu-about null");
}

}  // namespace
}  // namespace pelliquart
