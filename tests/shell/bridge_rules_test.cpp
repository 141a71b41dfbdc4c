/*
 * Tests the rules that stand between pages and the native bridge. They cover which URIs count as
 * the application's own origin and whether a navigation loads, opens outside or is blocked. They
 * also cover how posted text is read into a command with object arguments, including refusing
 * duplicate keys. Finally they check that refusals quote page-supplied keys and names only in the
 * log's bounded form, and that page URLs are built on the own origin.
 */
#include "shell/bridge_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "log/log_line.h"

namespace pelliquart::shell {
namespace {

TEST(BridgeRules, OnlyTheApplicationsOwnOriginMayUseTheBridge) {
    struct Case {
        const char* uri;
        bool own;
    };
    // The own origin is the app scheme with host exactly localhost and nothing else in the
    // authority; a query or fragment right after the host still counts.
    const Case cases[] = {
        {"app://localhost/index.html", true},
        {"app://localhost/splash.html?x=1#top", true},
        {"app://localhost", true},
        {"app://localhost?x", true},
        {"app://localhost#x", true},
        // Hosts that only begin like ours, or hide another host behind user information or a port.
        {"app://localhost.example/index.html", false},
        {"app://localhost@evil.example/", false},
        {"app://localhost:8080/index.html", false},
        {"app://other/index.html", false},
        {"https://localhost/index.html", false},
        {"http://app.localhost/", false},
        {"about:blank", false},
        {"data:text/html,<script>1</script>", false},
        {"file:///tmp/index.html", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(is_app_origin(c.uri), c.own);
    }
}

TEST(BridgeRules, AViewNeverLeavesTheApplicationsOrigin) {
    struct Case {
        const char* uri;
        NavigationDecision expected;
    };
    const Case cases[] = {
        {"app://localhost/index.html", NavigationDecision::Load},
        {"app://localhost/schedule", NavigationDecision::Load},
        {"https://pelliquart.example/download", NavigationDecision::OpenExternally},
        {"HTTP://example.com/", NavigationDecision::OpenExternally},
        {"mailto:help@pelliquart.example", NavigationDecision::OpenExternally},
        {"tel:+100", NavigationDecision::OpenExternally},
        {"app://elsewhere/index.html", NavigationDecision::Block},
        {"file:///etc/passwd", NavigationDecision::Block},
        {"javascript:alert(1)", NavigationDecision::Block},
        {"data:text/html,hello", NavigationDecision::Block},
        {"about:blank", NavigationDecision::Block},
        {"x-apple.systempreferences:com.apple.preference.security", NavigationDecision::Block},
        {"ftp://example.com/file", NavigationDecision::Block},
        {"://no-scheme", NavigationDecision::Block},
        {"", NavigationDecision::Block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(decide_navigation(c.uri), c.expected);
    }
}

TEST(BridgeRules, ReadsTheMessageAPagePosts) {
    struct Case {
        const char* text;
        std::expected<BridgeMessage, std::string> expected;
    };
    // Small builders for the expected value of an accepted and of a refused read, so the table
    // stays readable.
    const auto message = [](std::string command, nlohmann::json arguments) {
        return std::expected<BridgeMessage, std::string>(
            BridgeMessage{std::move(command), std::move(arguments)});
    };
    const auto refused = [](const char* text) {
        return std::expected<BridgeMessage, std::string>(std::unexpected(std::string(text)));
    };
    // A missing or null "args" becomes an empty object. A non-string "cmd" or a non-object "args"
    // is refused. Empty text, cut-off JSON and arrays all get the same "not a JSON object" error.
    // A duplicate inside the arguments names the argument and the command; a duplicate at the top
    // level uses the bridge-message prefix. The last row shows that the same key in sibling
    // objects is no duplicate.
    const Case cases[] = {
        {R"({"cmd":"greet","args":{"name":"Ada"}})", message("greet", {{"name", "Ada"}})},
        {R"({"cmd":"get_run_status"})", message("get_run_status", nlohmann::json::object())},
        {R"({"cmd":"get_run_status","args":null})", message("get_run_status", nlohmann::json::object())},
        {R"({"cmd":"plugin:event|listen","args":{"event":"run-started","handler":3}})",
         message("plugin:event|listen", {{"event", "run-started"}, {"handler", 3}})},
        {R"({"args":{}})", refused("Invalid bridge message: \"cmd\" must be a string")},
        {R"({"cmd":5})", refused("Invalid bridge message: \"cmd\" must be a string")},
        {R"({"cmd":"greet","args":[1]})", refused("Invalid bridge message: \"args\" must be an object")},
        {R"({"cmd":"greet","args":"x"})", refused("Invalid bridge message: \"args\" must be an object")},
        {R"(["greet"])", refused("Invalid bridge message: not a JSON object")},
        {R"({"cmd":"greet")", refused("Invalid bridge message: not a JSON object")},
        {"", refused("Invalid bridge message: not a JSON object")},
        // A key given twice is refused as the reader refuses it, not read as the last one given.
        {R"({"cmd":"start_run","args":{"request":{"interval_secs":1,"sequence":[],"interval_secs":2}}})",
         refused("invalid args `request` for command `start_run`: duplicate field `interval_secs`")},
        {R"({"cmd":"start_run","args":{"request":{"sequence":[{"id":"a","name":"A","id":"b"}]}}})",
         refused("invalid args `request` for command `start_run`: duplicate field `id`")},
        {R"({"cmd":"greet","args":{"name":"Ada","name":"Bob"}})",
         refused("invalid args `name` for command `greet`: duplicate field `name`")},
        {R"({"cmd":"greet","cmd":"get_run_status"})",
         refused("Invalid bridge message: duplicate field `cmd`")},
        {R"({"cmd":"save","args":{"a":{"k":1},"b":{"k":2}}})",
         message("save", {{"a", {{"k", 1}}}, {"b", {{"k", 2}}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = parse_bridge_message(c.text);
        // Comparing presence first means error() and the dereferences below are only reached when
        // both sides agree.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (!read) {
            EXPECT_EQ(read.error(), c.expected.error());
            continue;
        }
        EXPECT_EQ(read->command, c.expected->command);
        EXPECT_EQ(read->arguments, c.expected->arguments);
    }
}

// Keys and names come from the page: a refusal quotes them cut as the log cuts them, never whole.
TEST(BridgeRules, RefusalsCutThePagesKeysAndNamesAsTheLogDoes) {
    // A 100,000-character key and name. The expected texts are cut with logging::bounded_text
    // itself, so the test follows whatever bound the log applies.
    const std::string key(100'000, 'k');
    const std::string name(100'000, 'n');
    const std::string cut_key = logging::bounded_text(key);
    const std::string cut_name = logging::bounded_text(name);
    // Calls error() unconditionally, which is only valid because every text given to this helper
    // is refused.
    const auto refusal = [](const std::string& text) { return parse_bridge_message(text).error(); };
    struct Case {
        const char* name;
        std::string refusal;
        std::string expected;
    };
    // Covers each place page text can reach a refusal: an argument key, a key nested inside an
    // argument (where only the inner key is cut and the outer "a" is quoted whole), a top-level
    // key, and the command name in the argument, unknown-command and foreign-origin refusals.
    const Case cases[] = {
        {"a long argument named twice",
         refusal(R"({"cmd":"greet","args":{")" + key + R"(":1,")" + key + R"(":2}})"),
         "invalid args `" + cut_key + "` for command `greet`: duplicate field `" + cut_key + "`"},
        {"a long key twice inside an argument",
         refusal(R"({"cmd":"greet","args":{"a":{")" + key + R"(":1,")" + key + R"(":2}}})"),
         "invalid args `a` for command `greet`: duplicate field `" + cut_key + "`"},
        {"a long key twice outside the arguments",
         refusal(R"({"cmd":"greet",")" + key + R"(":1,")" + key + R"(":2})"),
         "Invalid bridge message: duplicate field `" + cut_key + "`"},
        {"a long command with a key twice", refusal(R"({"cmd":")" + name + R"(","args":{"a":1,"a":2}})"),
         "invalid args `a` for command `" + cut_name + "`: duplicate field `a`"},
        {"a long command that is not there", unknown_command_refusal(name),
         "Command " + cut_name + " not found"},
        {"a long command from a foreign document", foreign_origin_refusal(name),
         "Command " + cut_name + " refused: the calling document is not one of the application's pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.refusal, c.expected);
        // Beyond the exact match, each refusal must stay under 4096 bytes even when it carries two
        // cut copies of the key.
        EXPECT_LT(c.refusal.size(), 4096u);
    }
}

TEST(BridgeRules, PagesLoadFromTheApplicationsOrigin) {
    EXPECT_EQ(app_page_url("splash.html"), "app://localhost/splash.html");
    EXPECT_TRUE(is_app_origin(app_page_url("index.html")));
}

}  // namespace
}  // namespace pelliquart::shell
