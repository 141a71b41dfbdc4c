// Which quit by the user looks for the main page first: only one with recorded steps held or with an editor
// that the page says is open. Guards against typed changes lost to a quit that went ahead without asking, and
// against a page's word about an editor that outlives the editor.
#include "app/unsaved_steps_quit.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/quit_request_input_stop.h"
#include "store/store_commands.h"
#include "store/unsaved_recording.h"
#include "support/command_fixture.h"

namespace pelliquart::testing {
namespace {

CommandRegistry quit_registry() {
    CommandRegistry registry;
    register_quit_request_commands(registry);
    return registry;
}

std::size_t quit_requests(const shell::HeadlessShell& shell) {
    std::size_t count = 0;
    for (const auto& event : shell.emitted_events())
        count += event.name == "quit-requested" ? 1 : 0;
    return count;
}

TEST(UnsavedStepsQuit, AsksThePageOnlyWhileStepsAreHeldOrAnEditorIsOpen) {
    struct Case {
        const char* name;
        bool steps_held;
        std::vector<bool> page_says;  // what the page said about an open editor, in order
        bool asks;
    };
    const Case cases[] = {
        {"nothing held, nothing said", false, {}, false},
        {"an editor open", false, {true}, true},
        {"an editor opened and closed again", false, {true, false}, false},
        {"recorded steps held", true, {}, true},
        {"recorded steps held, no editor open", true, {false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture commands{quit_registry(), {shell::WindowInfo{"main", true, false, std::nullopt, {}}}};
        std::vector<int> quits;
        auto quit_by_user =
            quit_asking_first(commands.app(), [&quits](int status) { quits.push_back(status); });
        if (c.steps_held)
            unsaved_recording(commands.app()).keep(Json{{"id", "draft"}, {"steps", Json::array()}});
        for (const bool ask : c.page_says)
            EXPECT_TRUE(commands.call("ask_before_quit", {{"ask", ask}}));

        quit_by_user(0);
        EXPECT_EQ(quit_requests(commands.shell()), c.asks ? 1U : 0U);
        EXPECT_EQ(quits, c.asks ? std::vector<int>{} : std::vector<int>{0});
        if (c.asks) {
            // The page's word decides: asked and kept, the application stays; let go, it quits.
            EXPECT_TRUE(commands.call("answer_quit_request", {{"answer", "asking"}}));
            EXPECT_TRUE(commands.call("answer_quit_request", {{"answer", "quit"}}));
            EXPECT_EQ(quits, std::vector<int>{0});
        }
        resume_input_after_kept_quit();
    }
}

}  // namespace
}  // namespace pelliquart::testing
