/*
 * Runs the two diagnostics commands through the command registry, with a fake platform and a
 * counted trust query in the app state. It checks the JSON record they answer and which path is
 * revealed.
 */
#include "diagnostics/diagnostics_commands.h"

#include <gtest/gtest.h>

#include "commands/input_trust.h"
#include "support/command_fixture.h"
#include "support/fake_platform.h"
#include "support/virtual_clock.h"

namespace pelliquart::diagnostics {
namespace {

TEST(DiagnosticsCommands, AnswerTheRecordAndRevealTheRunningCopy) {
    CommandRegistry registry;
    register_diagnostics_commands(registry);
    testing::CommandFixture fixture(std::move(registry));
    testing::VirtualClock clock;
    auto platform = std::make_shared<testing::FakePlatform>(clock);
    platform->set_executable_path("/opt/Pelliquart.app/Contents/MacOS/pelliquart");
    // The platform would answer trusted: the record must show the shared query's answer, not read its own.
    platform->set_trusted(true);
    fixture.app().state().manage<platform::Platform>(platform);
    int asked = 0;
    // The query answers false while the platform says trusted, and asked must end at exactly one,
    // so the record takes its flag from this shared query.
    fixture.app().state().manage(std::make_shared<InputTrustQuery>(InputTrustQuery{[&asked] {
        ++asked;
        return std::expected<bool, std::string>(false);
    }}));

    EXPECT_EQ(
        fixture.call("get_app_diagnostics"),
        shell::Reply::Answer(R"({"accessibility_trusted":false,"app_bundle_path":"/opt/Pelliquart.app",)"
                             R"("bundle_id":"com.pelliquart.app","executable_path":)"
                             R"("/opt/Pelliquart.app/Contents/MacOS/pelliquart","is_translocated":false})"));
    EXPECT_EQ(asked, 1);
    // Reveal answers null and opens the bundle folder, not the executable inside it.
    EXPECT_EQ(fixture.call("reveal_running_app_in_finder"), shell::Reply::Answer("null"));
    EXPECT_EQ(platform->revealed_paths(), std::vector<std::string>{"/opt/Pelliquart.app"});
}

}  // namespace
}  // namespace pelliquart::diagnostics
