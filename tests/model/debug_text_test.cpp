#include "model/debug_text.h"

#include <gtest/gtest.h>

#include <string>

#include "log/log_line.h"

namespace pelliquart {
namespace {

TEST(DebugQuoted, EscapesEveryLineBreakThatTheLogEscapes) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"Save", R"("Save")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("nul\0end", 7), R"("nul\0end")"},
        {"esc\x1b[31m del\x7f", R"("esc\u{1b}[31m del\u{7f}")"},
        {"next\xC2\x85line", R"("next\u{85}line")"},    // U+0085, a C1 line break
        {"c1\xC2\x80\xC2\x9F", R"("c1\u{80}\u{9f}")"},  // the ends of the C1 range
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", R"("sep\u{2028}par\u{2029}")"},
        {"caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 \xF0\x9F\x9A\x80",
         "\"caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 \xF0\x9F\x9A\x80\""},
        {"cut\xC2", "\"cut\xC2\""},  // a sequence cut short is copied as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto quoted = debug_quoted(c.input);
        EXPECT_EQ(quoted, c.expected);
        // The log's own escaping finds nothing left to do.
        EXPECT_EQ(logging::escape_log_text(quoted), quoted);
    }
}

TEST(DebugQuoted, QuotesTheFirstKibibyteOfALongTextAndCountsTheRest) {
    struct Case {
        std::string name;
        std::string input;
        std::string expected;
    };
    const std::string kib(1024, 'a');
    const Case cases[] = {
        {"exactly one KiB", kib, "\"" + kib + "\""},
        {"one byte more", kib + "b", "\"" + kib + "\"... (1025 bytes)"},
        {"ten megabytes", std::string(10'000'000, 'x'),
         "\"" + std::string(1024, 'x') + "\"... (10000000 bytes)"},
        // A two-byte character across the boundary is left out whole rather than cut.
        {"a character across the end", std::string(1023, 'a') + "\xC3\xA9" + "z",
         "\"" + std::string(1023, 'a') + "\"... (1026 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(debug_quoted(c.input), c.expected);
    }
    EXPECT_EQ(debug_optional(std::string(2000, 'q')),
              "Some(\"" + std::string(1024, 'q') + "\"... (2000 bytes))");
}

}  // namespace
}  // namespace pelliquart
