#include "notifications/notifications.h"

#include <gtest/gtest.h>

#include "support/fake_desktop.h"
#include "support/log_capture.h"

namespace pelliquart::notifications {
namespace {

using logging::LogLevel;
using pelliquart::testing::CallJournal;
using pelliquart::testing::CapturedRecord;
using pelliquart::testing::FakeNotifier;
using pelliquart::testing::JournalShell;
using pelliquart::testing::LogCapture;

struct NotificationFixture {
    LogCapture log;
    CallJournal journal;
    JournalShell shell{journal};
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>(journal);
    shell::Emitter emit = [this](std::string_view event, std::string_view payload) {
        return shell.emit(event, payload);
    };
};

TEST(SendNotification, TellsThePagesFirstThenPosts) {
    struct Case {
        std::string title;
        std::string body;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Run finished",
         "3 macros ran",
         {R"(emit app-notification {"body":"3 macros ran","title":"Run finished"})",
          "post Run finished body=3 macros ran"}},
        {"Empty", "", {R"(emit app-notification {"body":"","title":"Empty"})", "post Empty body="}},
        {"Say \"hi\"",
         "line\nbreak",
         {R"(emit app-notification {"body":"line\nbreak","title":"Say \"hi\""})",
          "post Say \"hi\" body=line\nbreak"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        NotificationFixture fixture;

        EXPECT_TRUE(send_notification(fixture.notifier.get(), fixture.emit, c.title, c.body).has_value());

        EXPECT_EQ(fixture.journal.entries(), c.expected);
        EXPECT_TRUE(fixture.log.records().empty());  // the success line is a debug line
    }
}

TEST(SendNotification, NeitherAFailedPushNorAFailedPostFailsIt) {
    NotificationFixture fixture;
    fixture.shell.emit_failure = "no windows";
    fixture.notifier->failure = "no notification service";

    EXPECT_TRUE(send_notification(fixture.notifier.get(), fixture.emit, "T", "B").has_value());

    EXPECT_EQ(
        fixture.journal.entries(),
        (std::vector<std::string>{R"(emit app-notification {"body":"B","title":"T"})", "post T body=B"}));
    EXPECT_EQ(
        fixture.log.records(),
        (std::vector<CapturedRecord>{{LogLevel::Warn, "pelliquart_lib::notifications",
                                      "Native notification could not be posted: no notification service"}}));
}

TEST(SendNativeNotification, PostsOnlyAndLogsItsTwoLines) {
    struct Case {
        const char* name;
        std::optional<std::string> body;
        std::string expected_post;
    };
    const Case cases[] = {
        {"title only", std::nullopt, "post Saved body=<none>"},
        {"with a body", "All done", "post Saved body=All done"},
        {"empty body", "", "post Saved body="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationFixture fixture;

        EXPECT_TRUE(send_native_notification(fixture.notifier.get(), "Saved", c.body).has_value());

        EXPECT_EQ(fixture.journal.entries(),
                  std::vector<std::string>{c.expected_post});  // no app-notification
        EXPECT_EQ(fixture.log.records(),
                  (std::vector<CapturedRecord>{
                      {LogLevel::Info, "pelliquart_lib", "Sending native notification: Saved"},
                      {LogLevel::Info, "pelliquart_lib", "Native notification sent successfully"},
                  }));
    }
}

TEST(SendNativeNotification, AFailedPostIsAWarningInsteadOfTheSuccessLine) {
    NotificationFixture fixture;
    fixture.notifier->failure = "no notification service";

    EXPECT_TRUE(send_native_notification(fixture.notifier.get(), "Saved", std::nullopt).has_value());

    EXPECT_EQ(fixture.log.records(),
              (std::vector<CapturedRecord>{
                  {LogLevel::Info, "pelliquart_lib", "Sending native notification: Saved"},
                  {LogLevel::Warn, "pelliquart_lib",
                   "Native notification could not be posted: no notification service"},
              }));
}

TEST(NotificationPermission, IsTheShellsAnswer) {
    NotificationFixture fixture;
    EXPECT_EQ(notification_permission(fixture.notifier.get()), "granted");
    EXPECT_EQ(notification_permission(nullptr), "denied");
}

}  // namespace
}  // namespace pelliquart::notifications
