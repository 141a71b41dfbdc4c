/*
 * Checks the JSON writer's output byte for byte: floats in their shortest round-trip spelling with
 * null for non-finite values, strings with only the needed escapes and ill-formed UTF-8 replaced,
 * and object keys sorted by byte in compact and pretty layouts. Arrays nested 200000 levels deep
 * must also be written. The float tests compare the quick road for short decimals with the general
 * shortest-form routine over a wide spread of values.
 */
#include "model/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace pelliquart {
namespace {

TEST(JsonWriter, FloatsUseTheShortestRoundTripForm) {
    struct Case {
        double value;
        const char* expected;
    };
    // The cases mark where plain decimals give way to exponents. 1e15 is still written out in full
    // and 1e16 becomes 1e16. On the small side, 0.00001 stays decimal and 0.000001 becomes 1e-6.
    // Integral values keep a trailing .0, and negative zero keeps its sign.
    const Case cases[] = {
        {1200.0, "1200.0"},
        {3.0, "3.0"},
        {0.5, "0.5"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {123456789.125, "123456789.125"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5e20, "-2.5e20"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out;
        JsonWriter writer(out);
        writer.number(c.value);
        EXPECT_EQ(out, c.expected);
        // Only finite values are parsed back, since the text null cannot read as NaN or infinity;
        // strtod must then give the identical double.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.value);
        }
    }
}

// The quick road for short decimals must give exactly the general algorithm's text, whatever the value.
TEST(JsonWriter, ShortDecimalsAgreeWithTheGeneralForm) {
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<std::int64_t> whole(-5000000, 5000000);
    std::uniform_int_distribution<int> scale(0, 12);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::vector<double> values = {
        1e-5,  9.99999e-6, 1e15,    999999999999999.9,  9007199254740991.0, 0.1, 0.7, 1.1,
        2.675, 1e-4 * 3,   123.456, 4503599627370495.5, 0.30000000000000004};
    for (int i = 0; i < 200000; ++i) {
        // Scaled integers give decimals with up to 12 fraction digits: 1234567 over 10^3 is
        // 1234.567, a short decimal of the kind the quick road handles.
        values.push_back(static_cast<double>(whole(random)) / std::pow(10.0, scale(random)));
        // Multiples of 0.0137 pick up binary rounding error, which tests values lying just off a
        // short decimal.
        values.push_back(static_cast<double>(i) * 0.0137);
        double any;
        const std::uint64_t pattern = bits(random);
        std::memcpy(&any, &pattern, sizeof any);
        // Random bit patterns reach every exponent range; NaN and infinity patterns are dropped,
        // since the two routines are compared on finite values only.
        if (std::isfinite(any)) values.push_back(any);
    }
    for (double value : values) {
        std::string quick;
        std::string general;
        append_json_float(quick, value);
        append_shortest_float(general, value);
        // On a mismatch the value is printed in hexfloat, so its exact bits can be reproduced.
        ASSERT_EQ(quick, general) << std::hexfloat << value;
    }
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
    struct Case {
        std::string text;
        const char* expected;
    };
    // Only the quote, the backslash and bytes below 0x20 are escaped; DEL, slash, angle brackets
    // and well-formed multibyte UTF-8 pass through unchanged.
    const Case cases[] = {
        {"plain", R"("plain")"},           {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"}, {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/<>", "\"\x7f/<>\""},        {"\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.expected);
    }
}

// A string that is not UTF-8 (a window title in Latin-1, bytes cut inside a character) must not make the
// whole text unreadable: its ill-formed bytes are written as U+FFFD, and the escapes around them still hold.
TEST(JsonWriter, WritesIllFormedBytesAsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a Latin-1 title", "Caf\xE9 menu", "\"Caf\uFFFD menu\""},
        {"a character cut short before a quote, which stays escaped", "ab\xE2\x82\"", "\"ab\uFFFD\\\"\""},
        {"a lead byte before a backslash", "\xC3\\", "\"\uFFFD\\\\\""},
        {"a character cut short at the end", "x\xF0\x9F\x98", "\"x\uFFFD\""},
        {"a surrogate, one replacement a byte", "\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
        {"a control character beside a stray byte", "\x01\xFF",
         R"("\u0001)"
         "\uFFFD\""},
        {"well-formed characters around one that is not", "\xC3\xA9\x80\xE2\x82\xAC",
         "\"\xC3\xA9\uFFFD\xE2\x82\xAC\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each string is written as an object member's value, so the check also covers the quotes
        // around it and the closing brace.
        EXPECT_EQ(write_json(Json{{"title", c.text}}), "{\"title\":" + c.expected + "}");
    }
}

TEST(JsonWriter, ValuesListKeysInByteOrderCompactAndPretty) {
    const Json value = Json::parse(R"({"b":[1,-2,2.5,true,null],"a":{},"B":[],"c":{"z":"x","y":1}})");
    // Keys come out in byte order, so the uppercase B precedes every lowercase key; empty
    // containers stay as [] and {} in both layouts.
    EXPECT_EQ(write_json(value), R"({"B":[],"a":{},"b":[1,-2,2.5,true,null],"c":{"y":1,"z":"x"}})");
    EXPECT_EQ(write_json(value, JsonLayout::Pretty),
              "{\n"
              "  \"B\": [],\n"
              "  \"a\": {},\n"
              "  \"b\": [\n"
              "    1,\n"
              "    -2,\n"
              "    2.5,\n"
              "    true,\n"
              "    null\n"
              "  ],\n"
              "  \"c\": {\n"
              "    \"y\": 1,\n"
              "    \"z\": \"x\"\n"
              "  }\n"
              "}");
}

TEST(JsonWriter, WritesArbitrarilyDeepValuesWithoutRecursion) {
    constexpr int depth = 200000;
    Json value = Json::array();
    for (int i = 0; i < depth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    const std::string text = write_json(value);
    // Each of the depth + 1 arrays contributes one [ and one ], so 200000 levels give 400002
    // characters.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(depth + 1) * 2);
    EXPECT_EQ(text.substr(0, 3), "[[[");
}

}  // namespace
}  // namespace pelliquart
