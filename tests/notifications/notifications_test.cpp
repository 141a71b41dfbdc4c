/*
 * Tests send_notification, send_native_notification and notification_permission against a fake
 * notifier and a journal shell that share one CallJournal, so the order of page emits and native
 * posts can be checked. send_notification emits an app-notification event with a JSON payload to
 * the pages and then posts; a failure of either is logged, never returned.
 * send_native_notification only posts, writing Info lines under "pelliquart_lib". Control
 * characters from page text or from the service's error are escaped in log lines. While the
 * notifier holds its answer, both calls return at once and the outcome line appears only after
 * answer_held.
 */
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

// Members are initialised in declaration order, so journal exists before shell and notifier take
// it. emit captures this, so the fixture is used where it is built and is never copied.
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
    // The payload lists body before title, in byte order, and escapes quotes and the line break as
    // JSON, while the post line carries the raw text.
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
    // Both the page emit and the native post are set to fail.
    fixture.shell.emit_failure = "no windows";
    fixture.notifier->failure = "no notification service";

    EXPECT_TRUE(send_notification(fixture.notifier.get(), fixture.emit, "T", "B").has_value());

    EXPECT_EQ(
        fixture.journal.entries(),
        (std::vector<std::string>{R"(emit app-notification {"body":"B","title":"T"})", "post T body=B"}));
    // Both calls are still attempted. Only the failed post is logged, as a warning under
    // "pelliquart_lib::notifications", and the failed emit leaves no record.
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
        // Each call logs an Info line before posting and another when the post succeeds.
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

    // On a failed post the warning takes the place of the success line, and the call still
    // succeeds.
    EXPECT_EQ(fixture.log.records(),
              (std::vector<CapturedRecord>{
                  {LogLevel::Info, "pelliquart_lib", "Sending native notification: Saved"},
                  {LogLevel::Warn, "pelliquart_lib",
                   "Native notification could not be posted: no notification service"},
              }));
}

TEST(SendNativeNotification, PageTextCannotForgeLogLines) {
    struct Case {
        const char* name;
        std::string title;
        std::string failure;
        std::vector<CapturedRecord> expected;
    };
    const Case cases[] = {
        {"line feed in the title",
         "Saved\n[2025-01-01][00:00:00][pelliquart_lib][ERROR] forged",
         "",
         {{LogLevel::Info, "pelliquart_lib",
           "Sending native notification: Saved\\n[2025-01-01][00:00:00][pelliquart_lib][ERROR] forged"},
          {LogLevel::Info, "pelliquart_lib", "Native notification sent successfully"}}},
        {"carriage return and line separator",
         "a\r\xE2\x80\xA8"
         "b",
         "",
         {{LogLevel::Info, "pelliquart_lib", "Sending native notification: a\\r\\u{2028}b"},
          {LogLevel::Info, "pelliquart_lib", "Native notification sent successfully"}}},
        {"line feed in the service's error",
         "Saved",
         "refused\n[2025-01-01][00:00:00][pelliquart_lib][INFO] forged",
         {{LogLevel::Info, "pelliquart_lib", "Sending native notification: Saved"},
          {LogLevel::Warn, "pelliquart_lib",
           "Native notification could not be posted: refused\\n[2025-01-01][00:00:00][pelliquart_lib][INFO] "
           "forged"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationFixture fixture;
        // An empty failure leaves the notifier succeeding.
        if (!c.failure.empty()) fixture.notifier->failure = c.failure;

        EXPECT_TRUE(send_native_notification(fixture.notifier.get(), c.title, std::nullopt).has_value());

        EXPECT_EQ(fixture.log.records(), c.expected);
    }
}

// A notification service that has not answered yet holds up neither operation; the outcome's line is written
// when the answer comes.
TEST(Notifications, NeverWaitForTheServiceAndLogTheOutcomeWhenItAnswers) {
    struct Case {
        const char* name;
        std::optional<std::string> failure;
        std::vector<CapturedRecord> before_answer;
        std::vector<CapturedRecord> after_answer;
    };
    const CapturedRecord sending{LogLevel::Info, "pelliquart_lib", "Sending native notification: Saved"};
    const Case cases[] = {
        {"posted",
         std::nullopt,
         {sending},
         {sending, {LogLevel::Info, "pelliquart_lib", "Native notification sent successfully"}}},
        {"refused",
         "service gone",
         {sending},
         {sending,
          {LogLevel::Warn, "pelliquart_lib", "Native notification could not be posted: service gone"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationFixture fixture;
        // With hold set, the notifier keeps each post's answer until answer_held is called.
        fixture.notifier->hold = true;
        fixture.notifier->failure = c.failure;

        EXPECT_TRUE(send_native_notification(fixture.notifier.get(), "Saved", std::nullopt).has_value());
        EXPECT_TRUE(send_notification(fixture.notifier.get(), fixture.emit, "Run", "done").has_value());
        // Before any answer only the native call's "Sending" line exists, since send_notification
        // logs nothing until its post is answered.
        EXPECT_EQ(fixture.log.records(), c.before_answer);

        // Releases the held answers, which writes each outcome line.
        fixture.notifier->answer_held();
        auto after = c.after_answer;
        // A refusal also adds send_notification's warning under its own target, after the native
        // call's line. Its success writes nothing at this level.
        if (c.failure) {
            after.push_back({LogLevel::Warn, "pelliquart_lib::notifications",
                             "Native notification could not be posted: " + *c.failure});
        }
        EXPECT_EQ(fixture.log.records(), after);
    }
}

TEST(NotificationPermission, IsTheShellsAnswer) {
    NotificationFixture fixture;
    // A present notifier answers "granted", and a null one gives "denied".
    EXPECT_EQ(notification_permission(fixture.notifier.get()), "granted");
    EXPECT_EQ(notification_permission(nullptr), "denied");
}

}  // namespace
}  // namespace pelliquart::notifications
