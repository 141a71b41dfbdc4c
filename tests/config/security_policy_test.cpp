/*
 * Checks the text policy_header_text writes for the maker.example policy: five directives in a
 * fixed order, separated by semicolons. The connect host is allowed over https both as itself and
 * as any subdomain.
 */
#include "config/security_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelliquart {
namespace {

TEST(PolicyHeaderText, WritesDirectivesInOrderWithDigestsInTheirDirectives) {
    struct Case {
        const char* name;
        std::vector<std::string> scripts;
        std::vector<std::string> styles;
        std::string expected;
    };
    // Script digests are appended to script-src after 'wasm-unsafe-eval', and style digests to
    // style-src after 'unsafe-inline', each in the order given. With no digests, each directive
    // keeps only its fixed sources.
    const Case cases[] = {
        {"no digests",
         {},
         {},
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: https:; connect-src 'self' https://maker.example https://*.maker.example"},
        {"script digests go to script-src only",
         {"'sha256-AAA='", "'sha256-BBB='"},
         {},
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='; "
         "style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
         "connect-src 'self' https://maker.example https://*.maker.example"},
        {"style digests go to style-src",
         {"'sha256-AAA='"},
         {"'sha256-CCC='"},
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA='; "
         "style-src 'self' 'unsafe-inline' 'sha256-CCC='; img-src 'self' data: https:; "
         "connect-src 'self' https://maker.example https://*.maker.example"},
    };
    const auto policy = make_content_security_policy("maker.example");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(policy_header_text(policy, c.scripts, c.styles), c.expected);
    }
}

}  // namespace
}  // namespace pelliquart
