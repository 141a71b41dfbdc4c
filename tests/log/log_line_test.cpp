/*
 * Pins down the text of a log line. format_log_line writes a UTC date, a time in whole seconds,
 * the target and an upper-case level in brackets, then the message. escape_log_text makes line
 * breaks and other control characters visible, so one message stays on one line. bounded_log_text
 * keeps at most 1024 bytes, cutting on a character boundary before escaping, and appends the
 * input's total byte count.
 */
#include "log/log_line.h"

#include <gtest/gtest.h>

namespace pelliquart::logging {
namespace {

using namespace std::chrono;

TEST(FormatLogLine, WritesUtcDateTimeTargetAndLevel) {
    struct Case {
        sys_seconds time;
        const char* target;
        LogLevel level;
        const char* message;
        const char* expected;
    };
    // An empty message still leaves the space after the level, and brackets inside a message are
    // kept as they are.
    const Case cases[] = {
        {sys_days{2024y / 3 / 5} + 7h + 8min + 9s, "pelliquart_lib", LogLevel::Info, "hello",
         "[2024-03-05][07:08:09][pelliquart_lib][INFO] hello"},
        {sys_days{1999y / 12 / 31} + 23h + 59min + 59s, "pelliquart_lib::run", LogLevel::Error, "",
         "[1999-12-31][23:59:59][pelliquart_lib::run][ERROR] "},
        {sys_days{2030y / 1 / 1}, "frontend", LogLevel::Warn, "a [b] c",
         "[2030-01-01][00:00:00][frontend][WARN] a [b] c"},
        {sys_days{2024y / 2 / 29} + 12h, "t", LogLevel::Debug, "x", "[2024-02-29][12:00:00][t][DEBUG] x"},
        {sys_days{2024y / 2 / 29} + 12h, "t", LogLevel::Trace, "x", "[2024-02-29][12:00:00][t][TRACE] x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_log_line(c.time, c.target, c.level, c.message), c.expected);
    }
}

TEST(FormatLogLine, DropsFractionsOfASecond) {
    const auto time = sys_days{2024y / 3 / 5} + 7h + 8min + 9s + 999ms;
    EXPECT_EQ(format_log_line(time, "t", LogLevel::Info, "m"), "[2024-03-05][07:08:09][t][INFO] m");
}

TEST(EscapeLogText, MakesLineBreaksAndControlsVisible) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"one\ntwo", "one\\ntwo"},
        {"a\r\n[2024-01-01][00:00:00][pelliquart_lib][ERROR] forged",
         "a\\r\\n[2024-01-01][00:00:00][pelliquart_lib][ERROR] forged"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0end", 7), "nul\\u{0000}end"},
        {"bell\x07 esc\x1b del\x7f", "bell\\u{0007} esc\\u{001b} del\\u{007f}"},
        {"next\xC2\x85line", "next\\u{0085}line"},                       // U+0085, a C1 line break
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\u{2028}par\\u{2029}"},  // Unicode line/paragraph separators
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80"},
        {"nbsp\xC2\xA0kept", "nbsp\xC2\xA0kept"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(escape_log_text(c.input), c.expected);
    }
}

// The count after the cut is the input's full byte length, not the dropped part; e.g. 1022 bytes
// plus a three-byte character make 1025, and the character, which would end past 1024, is dropped
// whole.
TEST(BoundedLogText, KeepsTheFirstKibibyteEscapedAndCountsTheRest) {
    struct Case {
        std::string name;
        std::string input;
        std::string expected;
    };
    const std::string kib(1024, 'a');
    const Case cases[] = {
        {"short text, escaped", "a\nb", "a\\nb"},
        {"exactly the limit", kib, kib},
        {"one byte over", kib + "b", kib + "... (1025 bytes)"},
        {"ten megabytes", std::string(10'000'000, 'x'), std::string(1024, 'x') + "... (10000000 bytes)"},
        // The cut never splits a character; a three-byte one that does not fit is left out whole.
        {"a character across the limit", std::string(1022, 'a') + "\xE2\x82\xAC",
         std::string(1022, 'a') + "... (1025 bytes)"},
        // Escaping happens after the cut, so a kept line break still cannot start a line of its own.
        {"line breaks in the kept part", "\n" + std::string(2000, 'y'),
         "\\n" + std::string(1023, 'y') + "... (2001 bytes)"},
        // Bytes that are no UTF-8 at all do not make the kept part shrink.
        {"continuation bytes only", std::string(1030, '\x80'),
         std::string(1021, '\x80') + "... (1030 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bounded_log_text(c.input), c.expected);
    }
}

}  // namespace
}  // namespace pelliquart::logging
