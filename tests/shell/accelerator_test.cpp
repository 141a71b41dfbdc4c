/*
 * Checks parse_accelerator against a table of accelerator texts, each paired with either the
 * modifiers and key it should yield or the exact error text it should give.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

namespace pelliquart::shell {
namespace {

TEST(Accelerator, ReadsModifiersAndTheKey) {
    struct Case {
        std::string text;
        std::expected<Accelerator, std::string> expected;
    };
    // "CmdOrCtrl++" takes the final plus as the key itself, while "CmdOrCtrl+" and "" have nothing
    // after the last separator and are refused; an unknown modifier is quoted along with the whole
    // text.
    const Case cases[] = {
        {"CmdOrCtrl+,", Accelerator{.control = true, .key = ","}},
        {"CmdOrCtrl+1", Accelerator{.control = true, .key = "1"}},
        {"Ctrl+Shift+Alt+Super+F5",
         Accelerator{.control = true, .shift = true, .alt = true, .super = true, .key = "F5"}},
        {"CmdOrCtrl++", Accelerator{.control = true, .key = "+"}},
        {"Q", Accelerator{.key = "Q"}},
        {"CmdOrCtrl+", std::unexpected(std::string("accelerator without a key: \"CmdOrCtrl+\""))},
        {"", std::unexpected(std::string("accelerator without a key: \"\""))},
        {"Hyper+A", std::unexpected(std::string("unknown modifier \"Hyper\" in accelerator \"Hyper+A\""))},
    };
    for (const auto& c : cases) {
        // Tags any failing expectation with the input text, so a broken row in the table is named
        // in the output.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_accelerator(c.text), c.expected);
    }
}

}  // namespace
}  // namespace pelliquart::shell
