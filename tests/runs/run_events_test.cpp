#include "runs/run_events.h"

#include <gtest/gtest.h>

namespace pelliquart::runs {
namespace {

// The entry's notification tells its errors, else its skipped steps, and then the inputs that did not play,
// each kind counted as what it is; an entry with none of them keeps "no errors".
TEST(RunEvents, CompletedNotificationNamesWhatWentWrong) {
    struct Case {
        std::uint64_t skipped;
        std::uint64_t errors;
        NotPlayedCounts not_played;
        std::string body;
    };
    const Case cases[] = {
        {0, 0, {}, "10 steps \u00b7 no errors"},
        {2, 0, {}, "10 steps \u00b7 2 skipped"},
        {2, 1, {}, "10 steps \u00b7 1 failed"},
        {0, 0, {.clicks = 1}, "10 steps \u00b7 1 click did not play"},
        {0, 0, {.clicks = 3}, "10 steps \u00b7 3 clicks did not play"},
        {2, 0, {.clicks = 1}, "10 steps \u00b7 2 skipped \u00b7 1 click did not play"},
        {0, 1, {.clicks = 2}, "10 steps \u00b7 1 failed \u00b7 2 clicks did not play"},
        {0, 0, {.clicks = 1, .keys = 5}, "10 steps \u00b7 1 click and 5 keys did not play"},
        {0, 0, {.keys = 1}, "10 steps \u00b7 1 key did not play"},
        {0, 0, {.drags = 2, .scrolls = 1}, "10 steps \u00b7 2 drags and 1 scroll did not play"},
        {1,
         0,
         {.clicks = 1, .drags = 1, .keys = 5, .scrolls = 2},
         "10 steps \u00b7 1 skipped \u00b7 1 click, 1 drag, 5 keys and 2 scrolls did not play"},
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
