#include "runs/run_events.h"

#include <gtest/gtest.h>

namespace pelliquart::runs {
namespace {

// The entry's notification tells its errors, else its skipped steps, and then the clicks that did not play;
// an entry with none of them keeps "no errors".
TEST(RunEvents, CompletedNotificationNamesWhatWentWrong) {
    struct Case {
        std::uint64_t skipped;
        std::uint64_t errors;
        std::uint64_t not_played;
        std::string body;
    };
    const Case cases[] = {
        {0, 0, 0, "10 steps \u00b7 no errors"},
        {2, 0, 0, "10 steps \u00b7 2 skipped"},
        {2, 1, 0, "10 steps \u00b7 1 failed"},
        {0, 0, 1, "10 steps \u00b7 1 click did not play"},
        {0, 0, 3, "10 steps \u00b7 3 clicks did not play"},
        {2, 0, 1, "10 steps \u00b7 2 skipped \u00b7 1 click did not play"},
        {0, 1, 2, "10 steps \u00b7 1 failed \u00b7 2 clicks did not play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto post = completed_notification("Greet", 10, c.skipped, c.errors, c.not_played);
        EXPECT_EQ(post.kind, RunPost::Kind::Notification);
        EXPECT_EQ(post.name, "Completed 'Greet'");
        EXPECT_EQ(post.text, c.body);
    }
}

}  // namespace
}  // namespace pelliquart::runs
