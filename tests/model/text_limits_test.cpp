/*
 * Tests that check_max_length, given a length from count_code_points, returns nothing at or under
 * the maximum and otherwise a message naming the field and the maximum. Lengths are code points:
 * 100 two-byte characters (200 bytes) pass a maximum of 100, while "12:345", six characters, fails
 * a maximum of 5. Empty text passes even at a maximum of zero.
 */
#include "model/text_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace pelliquart {
namespace {

std::string repeat(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

TEST(CheckMaxLength, CountsCodePointsAndAllowsTheMaximum) {
    struct Case {
        std::string text;
        std::size_t max;
        const char* field;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {repeat("a", 100), 100, "Title", std::nullopt},
        {repeat("a", 101), 100, "Title", "Title too long (max 100 characters)"},
        {repeat("\xC3\xA9", 100), 100, "Name", std::nullopt},  // two bytes each
        {repeat("\xE2\x82\xAC", 101), 100, "Name", "Name too long (max 100 characters)"},
        {repeat("\xF0\x9F\x98\x80", 5), 5, "Start time", std::nullopt},  // four bytes each
        {"12:345", 5, "Start time", "Start time too long (max 5 characters)"},
        {"", 0, "Title", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The count and the check are composed here just as a caller would pass the measured
        // length.
        EXPECT_EQ(check_max_length(count_code_points(c.text), c.max, c.field), c.expected);
    }
}

}  // namespace
}  // namespace pelliquart
