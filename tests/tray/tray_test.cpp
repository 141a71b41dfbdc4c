/*
 * Tests of the tray. Each builds a TrayFixture whose fake shell and fake tray write their calls
 * into one CallJournal, so a test reads what was redrawn or emitted, and in which order, from the
 * journal, and what was logged from LogCapture. Menu clicks enter through MenuEvents::deliver and
 * icon gestures through the fake tray's handler; the stop action is the callable given to
 * install(). Coroutines such as stop_recording() run on the runtime's workers through run(),
 * bounded by task_limit.
 */
#include "tray/tray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "support/fake_desktop.h"
#include "support/log_capture.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"

namespace pelliquart::tray {
namespace {

using logging::LogLevel;
using pelliquart::testing::CallJournal;
using pelliquart::testing::CapturedRecord;
using pelliquart::testing::FakeTray;
using pelliquart::testing::JournalShell;
using pelliquart::testing::LogCapture;

// Long enough for any task of these tests; a task that has not ended by then has hung.
constexpr auto task_limit = std::chrono::seconds(30);

// The single window named "main" that the open item and a left release act on; the tests expect it
// to stay hidden and unfocused unless one of those shows it.
std::vector<shell::WindowInfo> windows_with_main() {
    return {{"main", false, false, std::nullopt, {1200, 780}}};
}

// Members are built in declaration order, so journal exists before shell and tray take it. subject
// is last and is therefore destroyed first, before the runtime and the fakes it was given.
struct TrayFixture {
    LogCapture log;
    CallJournal journal;
    JournalShell shell;
    Runtime runtime{{2, 1}};
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>(journal);
    std::shared_ptr<shell::MenuEvents> menu_events = std::make_shared<shell::MenuEvents>();
    // Set only by the exit callback, so nullopt means no quit happened.
    std::optional<int> exit_status;
    // The recording told that the menu quits, and the exit, in the order they came.
    std::vector<std::string> quit_order;
    std::unique_ptr<Tray> subject;

    explicit TrayFixture(std::vector<shell::WindowInfo> windows = windows_with_main())
        : shell(journal, std::move(windows)) {}

    // The exit callback records the status and appends "exit", and the last callable appends
    // "recording told"; together they show in quit_order which came first.
    std::unique_ptr<Tray> make(StopRecording stop) {
        return std::make_unique<Tray>(TrayServices{shell,
                                                   runtime,
                                                   {menu_events, nullptr, tray, nullptr,
                                                    [this](int status) {
                                                        exit_status = status;
                                                        quit_order.push_back("exit");
                                                    }},
                                                   std::move(stop),
                                                   [this] { quit_order.push_back("recording told"); }});
    }

    // Sets subject, which every test call goes through, so it has to come before them.
    void install(StopRecording stop = stop_without_recorder) {
        subject = make(std::move(stop));
        ASSERT_TRUE(subject->install().has_value());
    }

    bool recording_flag() { return subject->recording(); }

    // The future's get() rethrows anything the coroutine threw; a task still running at task_limit
    // fails the assertion instead of hanging the test.
    void run(asio::awaitable<void> task) {
        auto done = asio::co_spawn(runtime.workers(), std::move(task), asio::use_future);
        ASSERT_EQ(done.wait_for(task_limit), std::future_status::ready);
        done.get();
    }
};

// A fresh install shows the plain logo, the menu whose id is "tray-menu", and a cleared recording
// flag.
TEST(Tray, StartsWithThePlainIconAndTheMenuWithoutStop) {
    TrayFixture fixture;
    fixture.install();

    auto icon = fixture.tray->icon(std::string(tray_id));
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->image, load_tray_icon());
    EXPECT_EQ(icon->menu.id, "tray-menu");
    EXPECT_FALSE(fixture.recording_flag());
}

// The Stop item appears only while recording, between Open and the separator.
TEST(Tray, MenuItemsFollowTheRecordingState) {
    using Kind = shell::TrayMenuItemKind;
    EXPECT_EQ(build_tray_menu(false).items, (std::vector<shell::TrayMenuItem>{
                                                {Kind::Text, "open_pelliquart", "Open Pelliquart"},
                                                {Kind::Separator, "", ""},
                                                {Kind::Text, "quit_application", "Quit Application"},
                                            }));
    EXPECT_EQ(build_tray_menu(true).items, (std::vector<shell::TrayMenuItem>{
                                               {Kind::Text, "open_pelliquart", "Open Pelliquart"},
                                               {Kind::Text, "stop_recording", "Stop Recording"},
                                               {Kind::Separator, "", ""},
                                               {Kind::Text, "quit_application", "Quit Application"},
                                           }));
}

// Only a change of value redraws, always as the image then the menu. The icon is checked after
// every step, so an unchanged step must leave the overlay or the plain logo in place.
TEST(Tray, RedrawsOnlyWhenTheStateChanges) {
    TrayFixture fixture;
    fixture.install();
    struct Step {
        bool recording;
        std::vector<std::string> expected_calls;
    };
    const std::vector<std::string> redraw = {"tray image pelliquart-tray", "tray menu pelliquart-tray"};
    const Step steps[] = {
        {false, {}},      // already not recording
        {true, redraw},   //
        {true, {}},       // the same value again: nothing
        {false, redraw},  //
        {false, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.recording);
        const auto before = fixture.journal.entries().size();

        // before marks where this step's journal entries begin, so the step sees only its own
        // calls.
        ASSERT_TRUE(fixture.subject->update_recording_state(step.recording).has_value());

        const auto entries = fixture.journal.entries();
        EXPECT_EQ(
            std::vector<std::string>(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end()),
            step.expected_calls);
        auto icon = fixture.tray->icon(std::string(tray_id));
        EXPECT_EQ(icon->image, step.recording ? paint_recording_overlay(load_tray_icon()) : load_tray_icon());
        EXPECT_EQ(icon->menu, build_tray_menu(step.recording));
    }
    EXPECT_TRUE(fixture.log.records().empty());
}

// With the icon gone, the first change logs the warning but the flag still becomes true. The
// repeated true skips the look-up, so no warning is logged; the change back to false looks again
// and logs a second one.
TEST(Tray, AMissingIconIsAWarningAndTheFlagStillChanges) {
    TrayFixture fixture;
    fixture.install();
    fixture.tray->remove_icon(std::string(tray_id));
    const CapturedRecord missing{LogLevel::Warn, "pelliquart_lib::tray",
                                 "Tray icon not found when updating state"};

    EXPECT_TRUE(fixture.subject->update_recording_state(true).has_value());
    EXPECT_TRUE(fixture.subject->update_recording_state(true).has_value());  // flag already true: no look-up
    EXPECT_EQ(fixture.log.records(), std::vector<CapturedRecord>{missing});
    EXPECT_TRUE(fixture.recording_flag());

    EXPECT_TRUE(fixture.subject->update_recording_state(false).has_value());  // looks again
    EXPECT_EQ(fixture.log.records(), (std::vector<CapturedRecord>{missing, missing}));
}

// One case per redraw part. Start, start again and stop give exactly two warnings carrying the
// failure's text, since the repeated start changes nothing. The flag ends false even though each
// redraw failed.
TEST(Tray, RedrawFailuresReachTheCallerAndTheRecordingOperationsLogThem) {
    struct Case {
        const char* name;
        FakeTray::Failures failures;
        std::string error;
    };
    const Case cases[] = {
        {"image", {.image = "cannot write icon"}, "cannot write icon"},
        {"menu", {.menu = "main loop gone"}, "main loop gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayFixture fixture;
        fixture.install();
        fixture.tray->fail(c.failures);

        fixture.subject->update_after_recording_start();
        fixture.subject->update_after_recording_start();  // the flag kept its value: nothing more
        fixture.subject->update_after_recording_stop();

        EXPECT_EQ(fixture.log.records(), (std::vector<CapturedRecord>{
                                             {LogLevel::Warn, "pelliquart_lib::tray",
                                              "Unable to update tray for recording start: " + c.error},
                                             {LogLevel::Warn, "pelliquart_lib::tray",
                                              "Unable to update tray for recording stop: " + c.error},
                                         }));
        EXPECT_FALSE(fixture.recording_flag());
    }
}

// The shell's creation error comes back from install() word for word.
TEST(Tray, CreationFailureIsTheShellsError) {
    TrayFixture fixture;
    fixture.tray->fail({.create = "no status area"});
    auto installed = fixture.make(stop_without_recorder)->install();
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "no status area");
}

// Only a single-click release of the left button on this tray's own id shows and focuses main. A
// press, another button, a double click or another icon's id leaves it hidden.
TEST(Tray, IconGesturesShowTheMainWindowOnlyOnALeftRelease) {
    using shell::ButtonState;
    using shell::MouseButton;
    using shell::TrayIconEventKind;
    struct Case {
        const char* name;
        shell::TrayIconEvent event;
        bool shows;
    };
    const Case cases[] = {
        {"left release",
         {"pelliquart-tray", TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up},
         true},
        {"left press",
         {"pelliquart-tray", TrayIconEventKind::Click, MouseButton::Left, ButtonState::Down},
         false},
        {"right release",
         {"pelliquart-tray", TrayIconEventKind::Click, MouseButton::Right, ButtonState::Up},
         false},
        {"middle release",
         {"pelliquart-tray", TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Up},
         false},
        {"double click", {"pelliquart-tray", TrayIconEventKind::DoubleClick, MouseButton::Left}, false},
        {"another icon", {"other-tray", TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayFixture fixture;
        fixture.install();

        fixture.tray->handler()(c.event);

        auto main = fixture.shell.window("main");
        EXPECT_EQ(main->visible, c.shows);
        EXPECT_EQ(main->focused, c.shows);
    }
}

// The quit tells a recording under way first, so that the click that opened the menu is left out of it
// before the quit is asked about.
TEST(Tray, MenuItemsOpenQuitOrIgnore) {
    struct Case {
        std::string id;
        bool shows;
        std::optional<int> exit_status;
        std::vector<std::string> quit_order;
    };
    // Ids are matched exactly, so the wrongly cased one is ignored like an unknown one. Only quit
    // exits, with status 0, after the recording has been told.
    const Case cases[] = {
        {"open_pelliquart", true, std::nullopt, {}},
        {"quit_application", false, 0, {"recording told", "exit"}},
        {"about", false, std::nullopt, {}},
        {"Open_Pelliquart", false, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TrayFixture fixture;
        fixture.install();

        fixture.menu_events->deliver({c.id});

        EXPECT_EQ(fixture.shell.window("main")->visible, c.shows);
        EXPECT_EQ(fixture.exit_status, c.exit_status);
        EXPECT_EQ(fixture.quit_order, c.quit_order);
    }
}

// The open item finds no window to show, and it logs nothing.
TEST(Tray, OpenWithoutAMainWindowDoesNothing) {
    TrayFixture fixture(std::vector<shell::WindowInfo>{});
    fixture.install();
    fixture.menu_events->deliver({"open_pelliquart"});
    EXPECT_TRUE(fixture.log.records().empty());
}

TEST(Tray, StopItemRunsTheStopAsATask) {
    TrayFixture fixture;
    std::promise<bool> called;
    auto stop_called = called.get_future();
    // The promise records whether the stop ran off the shell's main thread.
    fixture.install([&called, &fixture]() -> std::expected<std::string, std::string> {
        called.set_value(!fixture.shell.on_main_thread());
        return std::unexpected(std::string("No active recording session"));
    });

    fixture.menu_events->deliver({"stop_recording"});

    ASSERT_EQ(stop_called.wait_for(task_limit), std::future_status::ready);
    EXPECT_TRUE(stop_called.get());
}

// The stop blocks until released. The two posted tasks each spin until both have started, so both
// return true only if two workers are free while the stop still holds its own thread.
TEST(Tray, ALongStopLeavesEveryWorkerFree) {
    TrayFixture fixture;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> entered;
    fixture.install([released, &entered]() -> std::expected<std::string, std::string> {
        entered.set_value();
        // Bounded, so that a failed test does not leave the stop blocked forever.
        released.wait_for(task_limit);
        return std::unexpected(std::string("No active recording session"));
    });
    fixture.menu_events->deliver({"stop_recording"});
    ASSERT_EQ(entered.get_future().wait_for(task_limit), std::future_status::ready);

    // Both workers must be free at once while the stop runs: each task waits until the other has begun.
    std::atomic<int> running{0};
    std::vector<std::future<bool>> tasks;
    for (int task = 0; task < 2; ++task) {
        tasks.push_back(asio::post(fixture.runtime.workers(), asio::use_future([&running] {
                                       ++running;
                                       const auto deadline = std::chrono::steady_clock::now() + task_limit;
                                       while (running.load() < 2 &&
                                              std::chrono::steady_clock::now() < deadline)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                       return running.load() == 2;
                                   })));
    }
    for (auto& task : tasks)
        EXPECT_TRUE(task.get());
    // Lets the stop return before the fixture and its runtime are torn down.
    release.set_value();
}

// The default stop from install() fails. The expected warning carries that error, and a failed
// stop leaves the journal and the flag as they were.
TEST(Tray, StopWithoutARecordingWarnsAndChangesNothing) {
    TrayFixture fixture;
    fixture.install();
    ASSERT_TRUE(fixture.subject->update_recording_state(true).has_value());
    const auto calls_before = fixture.journal.entries();

    fixture.run(fixture.subject->stop_recording());

    EXPECT_EQ(fixture.log.records(),
              (std::vector<CapturedRecord>{{LogLevel::Warn, "pelliquart_lib::tray",
                                            "Tray stop recording failed: No active recording session"}}));
    EXPECT_EQ(fixture.journal.entries(), calls_before);
    EXPECT_TRUE(fixture.recording_flag());
}

// A successful stop redraws the plain tray first, then emits recording_stopped with the stop's
// result text unchanged, and clears the flag.
TEST(Tray, StopOfARecordingRestoresTheTrayThenTellsThePages) {
    const std::string result = R"({"success":true,"message":"Recording stopped","error":null,"data":{}})";
    TrayFixture fixture;
    auto stop = [&result]() -> std::expected<std::string, std::string> { return result; };
    fixture.install(stop);
    ASSERT_TRUE(fixture.subject->update_recording_state(true).has_value());
    const auto before = fixture.journal.entries().size();

    fixture.run(fixture.subject->stop_recording());

    const auto entries = fixture.journal.entries();
    EXPECT_EQ(std::vector<std::string>(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end()),
              (std::vector<std::string>{"tray image pelliquart-tray", "tray menu pelliquart-tray",
                                        "emit recording_stopped " + result}));
    EXPECT_FALSE(fixture.recording_flag());
    EXPECT_TRUE(fixture.log.records().empty());
}

TEST(Tray, AFailedStopEventIsNotAWarning) {
    TrayFixture fixture;
    auto stop = []() -> std::expected<std::string, std::string> { return std::string("{}"); };
    fixture.install(stop);
    // The emit fails, yet the journal still gets the emit entry and no warning is recorded.
    fixture.shell.emit_failure = "no windows";

    fixture.run(fixture.subject->stop_recording());

    // Logged at debug only, which is below the configured level.
    EXPECT_TRUE(fixture.log.records().empty());
    EXPECT_EQ(fixture.journal.entries().back(), "emit recording_stopped {}");
}

}  // namespace
}  // namespace pelliquart::tray
