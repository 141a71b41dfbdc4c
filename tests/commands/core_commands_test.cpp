/*
 * Runs the core commands through CommandFixture with JSON arguments, checking each answer and each
 * record captured by LogCapture. greet enforces a name limit counted in characters. frontend_log
 * maps the page's level, target, timestamp and context onto one escaped record of bounded size.
 * log_update_check needs every argument. device_name_from_host turns a host name into a device
 * name, "unknown" or an error. Any command whose arguments can't be read answers an error and logs
 * nothing.
 */
#include "commands/core_commands.h"

#include <gtest/gtest.h>

#include "commands/device_name.h"
#include "support/command_fixture.h"
#include "support/log_capture.h"

namespace pelliquart {
namespace {

using logging::LogLevel;
using testing::CapturedRecord;
using testing::error;

// Each fixture gets a registry holding only the core commands.
CommandRegistry core_registry() {
    CommandRegistry registry;
    register_core_commands(registry);
    return registry;
}

// Builds long names by byte units, so a limit in characters can be told apart from one in bytes.
std::string repeat(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

// String answers arrive as JSON text, so the expected text is JSON-quoted to compare.
std::string quoted(const std::string& text) {
    return Json(text).dump();
}

// 100 two-byte units are 200 bytes but 100 characters and are still greeted, while 101 three-byte
// units are refused: the limit counts characters. A refused name is answered as a string value,
// not an error, and logged as Warn. A newline stays raw in the answer but is escaped in the log,
// so the text can't appear as a separate record.
TEST(Greet, GreetsNamesUpToOneHundredCharactersAndAnswersLongerOnesWithAnErrorValue) {
    testing::CommandFixture fixture(core_registry());
    const std::string too_long = "Error: Name too long (max 100 characters)";
    struct Case {
        std::string name;
        shell::Reply::Answer expected;
        CapturedRecord logged;
    };
    const Case cases[] = {
        {"Ada",
         quoted("Hello, Ada! You've been greeted from the C++ back end!"),
         {LogLevel::Info, "pelliquart_lib", "Greeting user: Ada"}},
        {repeat("a", 100),
         quoted("Hello, " + repeat("a", 100) + "! You've been greeted from the C++ back end!"),
         {LogLevel::Info, "pelliquart_lib", "Greeting user: " + repeat("a", 100)}},
        {repeat("\xC3\xA9", 100),
         quoted("Hello, " + repeat("\xC3\xA9", 100) + "! You've been greeted from the C++ back end!"),
         {LogLevel::Info, "pelliquart_lib", "Greeting user: " + repeat("\xC3\xA9", 100)}},
        {repeat("a", 101),
         quoted(too_long),
         {LogLevel::Warn, "pelliquart_lib", "Invalid greet input: Name too long (max 100 characters)"}},
        {repeat("\xE2\x82\xAC", 101),
         quoted(too_long),
         {LogLevel::Warn, "pelliquart_lib", "Invalid greet input: Name too long (max 100 characters)"}},
        {"Eve\n[2025-01-01][00:00:00][pelliquart_lib][ERROR] forged",
         quoted("Hello, Eve\n[2025-01-01][00:00:00][pelliquart_lib][ERROR] forged! You've been greeted from "
                "the C++ back end!"),
         {LogLevel::Info, "pelliquart_lib",
          "Greeting user: Eve\\n[2025-01-01][00:00:00][pelliquart_lib][ERROR] forged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created per case, so each case sees only its own records.
        testing::LogCapture log;
        EXPECT_EQ(fixture.call("greet", Json{{"name", c.name}}), c.expected);
        EXPECT_EQ(log.records(), std::vector<CapturedRecord>{c.logged});
    }
    // A missing or mistyped name, unlike one that is too long, is answered with a command error.
    EXPECT_EQ(fixture.call("greet", Json::object()), error("command greet missing required key name"));
    EXPECT_EQ(fixture.call("greet", Json{{"name", 5}}),
              error("invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"));
}

// The level is matched without regard to case, and an unknown level logs as Info. debug and trace
// leave no record. A given namespace replaces the "frontend" target, and null keeps it. The
// timestamp comes first in brackets, and the context follows after " | context=" as compact JSON
// with its keys sorted. A null context is left out. Line breaks are escaped in target, message and
// timestamp.
TEST(FrontendLog, WritesOneRecordWithThePagesLevelTargetAndText) {
    testing::CommandFixture fixture(core_registry());
    struct Case {
        const char* name;
        Json arguments;
        std::vector<CapturedRecord> expected;
    };
    const Case cases[] = {
        {"plain info", {{"level", "info"}, {"message", "hello"}}, {{LogLevel::Info, "frontend", "hello"}}},
        {"capitals", {{"level", "WARN"}, {"message", "m"}}, {{LogLevel::Warn, "frontend", "m"}}},
        {"mixed case error", {{"level", "ErRoR"}, {"message", "m"}}, {{LogLevel::Error, "frontend", "m"}}},
        {"unknown level", {{"level", "fatal"}, {"message", "m"}}, {{LogLevel::Info, "frontend", "m"}}},
        {"debug is dropped", {{"level", "debug"}, {"message", "m"}}, {}},
        {"trace is dropped", {{"level", "TRACE"}, {"message", "m"}}, {}},
        {"namespace null",
         {{"level", "info"}, {"namespace", nullptr}, {"message", "m"}},
         {{LogLevel::Info, "frontend", "m"}}},
        {"namespace given",
         {{"level", "info"}, {"namespace", "scheduler"}, {"message", "m"}},
         {{LogLevel::Info, "scheduler", "m"}}},
        {"everything",
         {{"level", "info"},
          {"message", "saved"},
          {"timestamp", "2025-01-02T03:04:05Z"},
          {"context", {{"b", 1.5}, {"a", {true, nullptr}}}}},
         {{LogLevel::Info, "frontend",
           "[2025-01-02T03:04:05Z] saved | context={\"a\":[true,null],\"b\":1.5}"}}},
        {"context null",
         {{"level", "info"}, {"message", "m"}, {"context", nullptr}},
         {{LogLevel::Info, "frontend", "m"}}},
        {"context number",
         {{"level", "info"}, {"message", "m"}, {"context", 2}},
         {{LogLevel::Info, "frontend", "m | context=2"}}},
        {"line breaks escaped",
         {{"level", "error"},
          {"namespace", "x\n[2025-01-01][00:00:00][pelliquart_lib][INFO] y"},
          {"message", "a\r\nb"},
          {"timestamp", "t\n"}},
         {{LogLevel::Error, "x\\n[2025-01-01][00:00:00][pelliquart_lib][INFO] y", "[t\\n] a\\r\\nb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        // The command answers null even when the level drops the record.
        EXPECT_EQ(fixture.call("frontend_log", c.arguments), shell::Reply::Answer("null"));
        EXPECT_EQ(log.records(), c.expected);
    }
}

// Each text is cut to its first 1024 bytes, then "... (N bytes)" gives its full size, and escaping
// comes after the cut. So "\n" plus 10,000,000 bytes keeps "\n" and 1023 bytes, shown as "\\n" and
// then 1023, with the size 10000001. The context is cut after it is dumped: the two bytes of ["
// and 1022 bytes are kept of the 10000004-byte dump.
TEST(FrontendLog, HugePageTextsGiveALineOfBoundedSize) {
    testing::CommandFixture fixture(core_registry());
    const std::string huge(10'000'000, 'm');
    const std::string kept = std::string(1024, 'm') + "... (10000000 bytes)";
    struct Case {
        const char* name;
        Json arguments;
        CapturedRecord expected;
    };
    const Case cases[] = {
        {"message", {{"level", "info"}, {"message", huge}}, {LogLevel::Info, "frontend", kept}},
        {"message with line breaks",
         {{"level", "info"}, {"message", "\n" + huge}},
         {LogLevel::Info, "frontend", "\\n" + std::string(1023, 'm') + "... (10000001 bytes)"}},
        {"every text at once",
         {{"level", "warn"},
          {"namespace", huge},
          {"message", huge},
          {"timestamp", huge},
          {"context", {huge}}},
         {LogLevel::Warn, kept,
          "[" + kept + "] " + kept + " | context=[\"" + std::string(1022, 'm') + "... (10000004 bytes)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        EXPECT_EQ(fixture.call("frontend_log", c.arguments), shell::Reply::Answer("null"));
        EXPECT_EQ(log.records(), std::vector<CapturedRecord>{c.expected});
    }
}

// The first case has no message, yet the answer names the namespace's wrong type. So a type error
// is reported before the missing key.
TEST(FrontendLog, RefusesUnreadableArgumentsAndLogsNothing) {
    testing::CommandFixture fixture(core_registry());
    struct Case {
        Json arguments;
        std::string expected;
    };
    const Case cases[] = {
        {{{"level", "info"}}, "command frontend_log missing required key message"},
        {{{"message", "m"}}, "command frontend_log missing required key level"},
        {{{"level", "info"}, {"namespace", 3}},
         "invalid args `namespace` for command `frontend_log`: invalid type: integer `3`, expected a string"},
        {{{"level", "info"}, {"message", "m"}, {"timestamp", false}},
         "invalid args `timestamp` for command `frontend_log`: invalid type: boolean `false`, expected a "
         "string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        testing::LogCapture log;
        EXPECT_EQ(fixture.call("frontend_log", c.arguments), error(c.expected));
        EXPECT_TRUE(log.records().empty());
    }
}

// All four arguments are written into one Info record. A null version and a missing flag are each
// refused before anything is logged.
TEST(LogUpdateCheck, LogsTheOutcomeAndRequiresEveryArgument) {
    testing::CommandFixture fixture(core_registry());
    {
        testing::LogCapture log;
        EXPECT_EQ(fixture.call("log_update_check", {{"currentVersion", "2.1.2"},
                                                    {"latestVersion", "2.2.0"},
                                                    {"hasUpdate", true},
                                                    {"manual", false}}),
                  shell::Reply::Answer("null"));
        EXPECT_EQ(log.records(),
                  (std::vector<CapturedRecord>{
                      {LogLevel::Info, "pelliquart_lib",
                       "🔄 Update check: current=2.1.2, latest=2.2.0, hasUpdate=true, manual=false"}}));
    }
    // One capture spans both refused calls, proving neither wrote a record.
    testing::LogCapture log;
    EXPECT_EQ(fixture.call("log_update_check", {{"currentVersion", "2.1.2"},
                                                {"latestVersion", nullptr},
                                                {"hasUpdate", true},
                                                {"manual", false}}),
              error("invalid args `latestVersion` for command `log_update_check`: invalid type: null, "
                    "expected a string"));
    EXPECT_EQ(fixture.call("log_update_check",
                           {{"currentVersion", "2.1.2"}, {"latestVersion", "2.2.0"}, {"hasUpdate", true}}),
              error("command log_update_check missing required key manual"));
    EXPECT_TRUE(log.records().empty());
}

// A readable host name is kept exactly, spaces included. A missing name or an invalid UTF-8 one (a
// stray byte, a cut sequence, an overlong form, a surrogate) gives "unknown". An empty name, or
// one holding only whitespace, including Unicode spaces, gives an error.
TEST(DeviceName, AnswersTheHostNameUnknownOrAnError) {
    struct Case {
        std::optional<std::string> host;
        std::expected<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"workstation", "workstation"},
        {" padded ", " padded "},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {std::nullopt, "unknown"},
        {"bad\xFF", "unknown"},
        {"\xC3", "unknown"},
        {"\xC0\xAF", "unknown"},      // overlong
        {"\xED\xA0\x80", "unknown"},  // surrogate
        {"", std::unexpected("Unable to determine device name")},
        {" \t\n", std::unexpected("Unable to determine device name")},
        {"\xE3\x80\x80\xC2\xA0",
         std::unexpected("Unable to determine device name")},  // ideographic space, nbsp
    };
    for (const auto& c : cases) {
        // A missing host has no text to trace, so a label stands in.
        SCOPED_TRACE(c.host.value_or("(unreadable)"));
        EXPECT_EQ(device_name_from_host(c.host), c.expected);
    }
}

TEST(DeviceName, TheCommandAnswersThisMachinesName) {
    testing::CommandFixture fixture(core_registry());
    // Derived from the running machine, so the test holds for any host name, provided that name is
    // not blank.
    const auto expected = device_name_from_host(read_host_name());
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(fixture.call("get_device_name"), quoted(*expected));
}

}  // namespace
}  // namespace pelliquart
