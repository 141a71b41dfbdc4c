/*
 * Tests quoted_excerpt, which keeps at most a hundred characters of a text, counting whole UTF-8
 * characters rather than bytes and adding an ellipsis only when it cuts. It also tests that read
 * errors from both the value reader and the text reader quote a refused value only through such an
 * excerpt. The repeat helper builds the long inputs, and each table case runs under SCOPED_TRACE
 * so that a failure names its case.
 */
#include "model/read_error.h"

#include <gtest/gtest.h>

#include "model/json_read.h"
#include "model/macro_event.h"

namespace pelliquart {
namespace {

// Concatenates times copies of text; zero times gives an empty string.
std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(QuotedExcerpt, KeepsTheFirstHundredCharactersWholeAndMarksTheCut) {
    // The ellipsis as its UTF-8 bytes; it is expected only where the input ran past the limit.
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The limit counts characters, not bytes. For example, 150 two-byte characters (300 bytes)
    // keep 100 characters (200 bytes) plus the ellipsis, and "a" with 120 three-byte characters
    // keeps "a" and 99 of them, making 100 in all.
    const Case cases[] = {
        {"empty", "", ""},
        {"exactly the limit", repeat("a", 100), repeat("a", 100)},
        {"one over", repeat("a", 101), repeat("a", 100) + ellipsis},
        {"two-byte characters", repeat("\xC3\xA9", 150), repeat("\xC3\xA9", 100) + ellipsis},
        {"four-byte characters at the limit", repeat("\xF0\x9F\x98\x80", 100),
         repeat("\xF0\x9F\x98\x80", 100)},
        {"mixed widths cut between characters", "a" + repeat("\xE2\x82\xAC", 120),
         "a" + repeat("\xE2\x82\xAC", 99) + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quoted_excerpt(c.text), c.expected);
    }
}

// A refused value comes back in the message only in part, whatever its size and however it was given.
TEST(ReadErrors, QuoteAtMostAHundredCharactersOfTheRefusedValue) {
    // At 10 MiB, a message quoting the value whole would overrun the 400-byte bound checked below
    // by far.
    const std::string huge(10 * 1024 * 1024, 'x');
    const std::string cut = repeat("x", 100) + "\xE2\x80\xA6";
    struct Case {
        const char* name;
        std::expected<DetectedActionType, ReadError> read;
        std::string message;
    };
    // The text form is a quote, 10485760 x's and a quote, which is 10485762 bytes, so the reported
    // column is the position just past the closing quote.
    const Case cases[] = {
        {"string for a record", read_from_value<DetectedActionType>(Json(huge)),
         "invalid type: string \"" + cut + "\", expected struct DetectedActionType"},
        {"string for a record, as text", read_from_text<DetectedActionType>("\"" + huge + "\""),
         "invalid type: string \"" + cut +
             "\", expected struct DetectedActionType at line 1 column 10485762"},
        {"unknown variant", read_from_value<DetectedActionType>(Json::array({huge, "a"})),
         "unknown variant `" + cut +
             "`, expected one of `window_control`, `dock`, `menu`, `menu_extra`, "
             "`toggle`, `system`, `generic`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.read.has_value());
        // Only the expected prefix is compared, and the size check after it bounds whatever the
        // reader writes beyond that prefix.
        EXPECT_EQ(c.read.error().message.substr(0, c.message.size()), c.message);
        EXPECT_LT(c.read.error().message.size(), 400u);
    }
}

}  // namespace
}  // namespace pelliquart
