/*
 * Tests app_diagnostics and reveal_running_app directly on a fake platform. The record's fields
 * and the revealed path both follow from the executable's path, and each failure message names the
 * step that failed.
 */
#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include "model/json_write.h"
#include "support/fake_platform.h"
#include "support/virtual_clock.h"

namespace pelliquart::diagnostics {
namespace {

TEST(Diagnostics, TheRecordAndTheRevealFollowTheExecutablesPath) {
    struct Case {
        const char* executable;
        bool trusted;
        const char* record;
        const char* revealed;
    };
    // Without a .app ancestor, the record has a null bundle path and the reveal falls back to the
    // executable itself. The second path is also flagged as translocated.
    const Case cases[] = {
        {"/Applications/X.app/Contents/MacOS/X", true,
         R"({"accessibility_trusted":true,"app_bundle_path":"/Applications/X.app","bundle_id":"com.pelliquart.app",)"
         R"("executable_path":"/Applications/X.app/Contents/MacOS/X","is_translocated":false})",
         "/Applications/X.app"},
        {"/usr/lib/AppTranslocation/pelliquart", false,
         R"({"accessibility_trusted":false,"app_bundle_path":null,"bundle_id":"com.pelliquart.app",)"
         R"("executable_path":"/usr/lib/AppTranslocation/pelliquart","is_translocated":true})",
         "/usr/lib/AppTranslocation/pelliquart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        testing::VirtualClock clock;
        testing::FakePlatform platform(clock);
        platform.set_executable_path(c.executable);
        platform.set_trusted(c.trusted);
        // The trust flag comes from the query passed in, here one that asks the fake platform, so
        // the record reflects set_trusted.
        auto record = app_diagnostics(platform, "com.pelliquart.app",
                                      [&platform] { return platform.is_input_trusted(); });
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(write_json_text(*record), c.record);
        ASSERT_TRUE(reveal_running_app(platform));
        EXPECT_EQ(platform.revealed_paths(), std::vector<std::string>{c.revealed});
    }
}

TEST(Diagnostics, FailuresNameTheStepThatFailed) {
    testing::VirtualClock clock;
    testing::FakePlatform platform(clock);
    testing::FakeFailures failures;
    // An executable-path failure stops both calls with the same prefixed message.
    failures.executable_path = true;
    platform.set_failures(failures);
    const TrustQuery trusted = [] { return true; };
    EXPECT_EQ(app_diagnostics(platform, "com.pelliquart.app", trusted).error(),
              "Failed to read executable path: fake executable path failure");
    EXPECT_EQ(reveal_running_app(platform).error(),
              "Failed to read executable path: fake executable path failure");

    // A failed trust query is answered with its own text.
    failures = {};
    platform.set_failures(failures);
    const TrustQuery unanswered = [] {
        return std::expected<bool, std::string>(
            std::unexpected(std::string("Failed to receive accessibility status")));
    };
    EXPECT_EQ(app_diagnostics(platform, "com.pelliquart.app", unanswered).error(),
              "Failed to receive accessibility status");

    failures = {};
    // With the tools failing, only the prefix is compared, because the rest of the text comes from
    // the platform.
    failures.tools = true;
    platform.set_failures(failures);
    const auto revealed = reveal_running_app(platform);
    ASSERT_FALSE(revealed);
    EXPECT_EQ(revealed.error().rfind("Failed to reveal app in Finder: ", 0), 0u) << revealed.error();
}

}  // namespace
}  // namespace pelliquart::diagnostics
