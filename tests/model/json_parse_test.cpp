/*
 * Compares parse_json_text against nlohmann's own parser over numbers, escapes, malformed UTF-8
 * and broken structure: both must refuse the same texts, and for the rest they must give values of
 * the same kind and the same bits. A second test checks is_utf8 against well-formed and ill-formed
 * byte sequences.
 */
#include "model/json_parse.h"
#include "model/utf8.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pelliquart {
namespace {

// Equal values of equal kinds all the way down: nlohmann's own == takes 1, 1u and 1.0 for one value, and
// 0.0 for -0.0.
bool same_value(const Json& a, const Json& b) {
    // type() tells signed, unsigned and floating numbers apart, so 1 and 1u differ here although
    // == takes them as equal.
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            // Members are looked up by key, so the result does not depend on member order.
            const auto other = b.find(it.key());
            if (other == b.end() || !same_value(*it, *other)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_value(a[i], b[i])) return false;
        }
        return true;
    }
    // The types are equal by now, so b is floating too; comparing the bytes tells 0.0 from -0.0
    // and holds both values to the exact same double.
    if (a.is_number_float()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    // Only strings, booleans, null and integers of one kind are left, and for these == is exact.
    return a == b;
}

TEST(ParseJsonText, GivesWhatNlohmannsParseGivesOrRefusesWhatItRefuses) {
    const std::string deep = std::string(max_json_depth + 3, '[') + std::string(max_json_depth + 3, ']');
    // Numbers beyond 64 bits, overflowing exponents, repeated keys, lone surrogates, overlong and
    // out-of-range UTF-8, a byte order mark and trailing text must each be handled as nlohmann
    // does, whether that gives a value or a refusal.
    const std::string texts[] = {
        // numbers keep their kind and exact value
        R"([0, -0, 1, -1, 18446744073709551615, 18446744073709551616, -9223372036854775808])",
        R"([-9223372036854775809, 123456789012345678901234567890, 9007199254740993])",
        R"([1.0, -0.0, 1e5, 1E+5, 1e-5, 0.1, 1e22, 1e23, 1e-400, 0e999999999, 4.9e-324])",
        R"([2.2250738585072014e-308, 1.7976931348623157e308, 3.14159265358979323846])",
        R"([1e400])",
        R"([-1e400])",
        R"([01])",
        R"([1.])",
        R"([.5])",
        R"([-])",
        R"([+1])",
        // strings, escapes and UTF-8
        R"(["", "a\tb\n", "\u0041\u00e9", "\ud83d\ude00", "\/", "\u0000"])",
        "[\"\xC3\xA9\xF0\x9F\x98\x80\x7F\"]",
        R"(["\ud83d"])",
        R"(["\ude00"])",
        R"(["\x"])",
        "[\"a\x01\"]",
        "[\"\xC3\"]",
        "[\"\xC0\xAF\"]",
        "[\"\xE0\x80\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xFF\"]",
        // structure
        R"({"a":1,"a":2,"b":{"a":[true,false,null]}})",
        R"( { "k" : [ 1 , 2 ] } )",
        "{\"a\":1}\n",
        R"({"a":1,})",
        R"([1,])",
        R"({"a" 1})",
        R"({1:2})",
        R"([1] x)",
        "",
        "   ",
        "tru",
        "nul",
        "\xEF\xBB\xBF{\"bom\":1}",
        deep,
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const Json ours = parse_json_text(text);
        // With a null callback and exceptions off, a refused text gives a discarded value instead
        // of throwing, which is what is_discarded tests.
        const Json theirs = Json::parse(text, nullptr, false);
        // ASSERT ends the test at the first text on which the two disagree about refusing.
        ASSERT_EQ(ours.is_discarded(), theirs.is_discarded());
        if (ours.is_discarded()) continue;
        EXPECT_TRUE(same_value(ours, theirs)) << ours.dump() << " vs " << theirs.dump();
    }
}

// Cases run both longer and shorter than eight bytes, including text cut just after eight ASCII
// bytes, so both whole eight-byte words and the bytes left after them are checked.
TEST(IsUtf8, TakesWellFormedTextOnly) {
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"", true},
        {"plain ASCII longer than one word of eight bytes", true},
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xEF\xBF\xBF", true},
        {"\xED\x9F\xBF", true},       // the last code point before the surrogates
        {"\xC0\xAF", false},          // overlong two-byte form
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x9F\xBF", false},      // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte form
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},          // a lone continuation byte
        {"abcdefgh\xC3", false},  // cut after a full word of ASCII
        {"\xE2\x82", false},      // cut inside a character
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_utf8(c.text), c.expected);
    }
}

}  // namespace
}  // namespace pelliquart
