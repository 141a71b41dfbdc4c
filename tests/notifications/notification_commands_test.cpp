#include "notifications/notification_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/command_fixture.h"
#include "support/fake_desktop.h"
#include "support/log_capture.h"

namespace pelliquart::notifications {
namespace {

using ::testing::StartsWith;

// Builds a fresh registry holding only the notification commands, so each fixture starts from the
// same set.
CommandRegistry notification_registry() {
    CommandRegistry registry;
    register_notification_commands(registry);
    return registry;
}

TEST(SendNativeNotificationCommand, PostsWhatThePageGaveAndAnswersNull) {
    struct Case {
        const char* name;
        Json arguments;
        std::string expected_post;
    };
    const Case cases[] = {
        {"title only", {{"title", "Saved"}}, "post Saved body=<none>"},
        {"null body", {{"title", "Saved"}, {"body", nullptr}}, "post Saved body=<none>"},
        {"with a body", {{"title", "Saved"}, {"body", "All done"}}, "post Saved body=All done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        testing::CallJournal journal;
        testing::CommandFixture fixture(notification_registry());
        // Only the notifier slot of the desktop is filled and the rest are null, so the cases rely
        // on the command touching only the notifier.
        fixture.app().set_desktop(
            {nullptr, nullptr, nullptr, std::make_shared<testing::FakeNotifier>(journal), nullptr});

        EXPECT_EQ(fixture.call("send_native_notification", c.arguments), shell::Reply::Answer("null"));

        // Exactly one post is expected, with the title and body passed through unchanged.
        EXPECT_EQ(journal.entries(), std::vector<std::string>{c.expected_post});
        EXPECT_TRUE(fixture.shell().emitted_events().empty());
    }
}

TEST(SendNativeNotificationCommand, BadArgumentsPostAndLogNothing) {
    struct Case {
        const char* name;
        Json arguments;
        std::string error_start;
    };
    // A missing title and a title of the wrong type give different messages, and only their starts
    // are compared.
    const Case cases[] = {
        {"no title", {{"body", "B"}}, "command send_native_notification missing required key title"},
        {"numeric title", {{"title", 3}}, "invalid args `title` for command `send_native_notification`"},
        {"numeric body",
         {{"title", "T"}, {"body", 3}},
         "invalid args `body` for command `send_native_notification`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        testing::CallJournal journal;
        testing::CommandFixture fixture(notification_registry());
        fixture.app().set_desktop(
            {nullptr, nullptr, nullptr, std::make_shared<testing::FakeNotifier>(journal), nullptr});

        auto answer = fixture.call("send_native_notification", c.arguments);

        ASSERT_FALSE(answer.has_value());
        EXPECT_THAT(answer.error(), StartsWith(c.error_start));
        EXPECT_TRUE(journal.entries().empty());
        // Refused arguments write no log record as well as posting nothing.
        EXPECT_TRUE(log.records().empty());
    }
}

}  // namespace
}  // namespace pelliquart::notifications
