/*
 * Tests the access list built by make_allowed_operations. check_operation grants a named operation
 * only for an exact window label and a local origin, and a matching entry in denied overrides any
 * grant. On success it returns the operation's scopes, which check_url_in_scopes tests URLs
 * against using patterns where only the star is special. is_shell_operation recognises the
 * "plugin:facility|operation" name form.
 */
#include "config/allowed_operations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelliquart {
namespace {

class AllowedOperationsTest : public ::testing::Test {
  protected:
    // Each test gets a fresh copy, so a test can change its own copy without affecting other
    // tests.
    const AllowedOperations operations = make_allowed_operations();
};

TEST_F(AllowedOperationsTest, ChecksEachCallByWindowAndOrigin) {
    struct Case {
        const char* window;
        const char* name;
        CallContext context;
        bool allowed;
    };
    // Grants differ by window: the miniplayer gets event listening and dragging but not updater
    // checks or file writes, and main is refused the window show, hide and always-on-top
    // operations.
    const Case cases[] = {
        {"splash", "plugin:event|listen", CallContext::Local, false},
        {"main", "plugin:event|listen", CallContext::Local, true},
        {"miniplayer", "plugin:event|listen", CallContext::Local, true},
        {"miniplayer", "plugin:window|start_dragging", CallContext::Local, true},
        {"miniplayer", "plugin:updater|check", CallContext::Local, false},
        {"main", "plugin:updater|check", CallContext::Local, true},
        {"main", "plugin:window|hide", CallContext::Local, false},
        {"main", "plugin:window|show", CallContext::Local, false},
        {"main", "plugin:window|set_always_on_top", CallContext::Local, false},
        {"main", "plugin:fs|write_text_file", CallContext::Local, true},
        {"miniplayer", "plugin:fs|write_text_file", CallContext::Local, false},
        {"main", "plugin:fs|remove", CallContext::Local, false},
        {"main", "plugin:dialog|save", CallContext::Local, true},
        {"main", "plugin:window-state|save_window_state", CallContext::Local, false},
        // Another origin inside a granted window gets nothing.
        {"main", "plugin:event|listen", CallContext::Remote, false},
        // Labels are exact: no prefix or case folding.
        {"Main", "plugin:event|listen", CallContext::Local, false},
        {"main2", "plugin:event|listen", CallContext::Local, false},
        {"unknown", "plugin:app|version", CallContext::Local, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.name);
        const auto result = check_operation(operations, c.name, c.window, c.context);
        ASSERT_EQ(result.has_value(), c.allowed);
        if (!c.allowed) {
            // A denial answers "Command <name> not allowed by ACL", whatever caused it.
            EXPECT_EQ(result.error(), std::string("Command ") + c.name + " not allowed by ACL");
        }
    }
}

TEST_F(AllowedOperationsTest, GrantsTheSplashWindowNothing) {
    // Looping over every allowed name means any grant later given to splash makes this test fail.
    for (const auto& [name, grants] : operations.allowed) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(check_operation(operations, name, "splash", CallContext::Local).has_value());
    }
}

TEST_F(AllowedOperationsTest, ADenyingGrantWinsOverAnAllowingOne) {
    // The denial names only the miniplayer, so main keeps its grant.
    auto with_denial = operations;
    with_denial.denied["plugin:event|listen"].push_back({.windows = {"miniplayer"}});
    EXPECT_FALSE(
        check_operation(with_denial, "plugin:event|listen", "miniplayer", CallContext::Local).has_value());
    EXPECT_TRUE(check_operation(with_denial, "plugin:event|listen", "main", CallContext::Local).has_value());
}

TEST_F(AllowedOperationsTest, OpenerOpensWebMailAndSettingsAddressesOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Scheme matching is case-sensitive, and a leading space or an empty string matches no
    // pattern.
    const Case cases[] = {
        {"https://pelliquart.example/download", true},
        {"http://localhost:8080/", true},
        {"mailto:support@pelliquart.example", true},
        {"tel:+123456", true},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://pelliquart.example", false},
        {"ftp://pelliquart.example/file", false},
        {" https://pelliquart.example", false},
        {"", false},
    };
    // Both windows receive the opener scopes, and each must accept and refuse the same URLs.
    for (const char* window : {"main", "miniplayer"}) {
        const auto scopes = check_operation(operations, "plugin:opener|open_url", window, CallContext::Local);
        ASSERT_TRUE(scopes.has_value());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(window) + " " + c.url);
            const auto result = check_url_in_scopes(*scopes, c.url);
            ASSERT_EQ(result.has_value(), c.allowed);
            if (!c.allowed) {
                EXPECT_EQ(result.error(), std::string("Not allowed to open URL ") + c.url);
            }
        }
    }
}

// The URL matches the allow pattern as well, yet the deny pattern decides.
TEST_F(AllowedOperationsTest, DenyPatternsWinOverAllowPatterns) {
    Scope scope;
    scope.allow.push_back({{"url", "https://*"}});
    scope.deny.push_back({{"url", "https://blocked.example/*"}});
    const OperationScopes scopes{{scope}};
    EXPECT_TRUE(check_url_in_scopes(scopes, "https://fine.example/").has_value());
    EXPECT_FALSE(check_url_in_scopes(scopes, "https://blocked.example/page").has_value());
}

TEST(ScopePatternMatches, StarMatchesAnyRunAndNothingElseIsSpecial) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // A star matches any run of characters, including an empty one, and "abcbc" shows it can reach
    // past an earlier "c". A question mark is literal, and the whole text must match, so "exactly"
    // fails against "exact".
    const Case cases[] = {
        {"https://*", "https://", true},
        {"https://*", "https://a/b?c", true},
        {"https://*", "http://a", false},
        {"*", "", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"a*c", "abcbc", true},
        {"mailto:*", "mailto:", true},
        {"a?c", "abc", false},
        {"exact", "exact", true},
        {"exact", "exactly", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(scope_pattern_matches(c.pattern, c.text), c.matches);
    }
}

TEST(IsShellOperation, RecognisesOnlyTheFacilityForm) {
    struct Case {
        const char* name;
        bool operation;
    };
    // A name counts only with the lowercase "plugin:" prefix, a non-empty facility, a bar, and a
    // non-empty operation.
    const Case cases[] = {
        {"plugin:event|listen", true},  {"plugin:dialog|save", true}, {"show_main_window", false},
        {"plugin:event", false},        {"plugin:|listen", false},    {"plugin:event|", false},
        {"Plugin:event|listen", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_shell_operation(c.name), c.operation);
    }
}

}  // namespace
}  // namespace pelliquart
