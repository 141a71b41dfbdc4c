/*
 * Tests utf8_text, which turns any bytes into well-formed UTF-8 given the source encoding and
 * whether the bytes end whole or were cut at a limit; every result must also pass is_utf8. Latin-1
 * maps each byte to one character, so a cut never splits anything. In UTF-8, a valid but
 * unfinished character inside a text or at the end of a whole text becomes one U+FFFD. Overlong
 * forms, surrogates, values beyond U+10FFFF and bytes that never occur become one U+FFFD per byte.
 */
#include "model/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace pelliquart {
namespace {

TEST(Utf8Text, MakesWellFormedTextOfAnyBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        TextEnd end;
        std::string expected;
    };
    const auto latin1 = TextEncoding::Latin1;
    const auto utf8 = TextEncoding::Utf8;
    const auto whole = TextEnd::Whole;
    const auto cut = TextEnd::Cut;
    // With a cut end, an unfinished character at the very end is dropped, since the bytes past the
    // limit might have finished it. A tail no later byte could make valid is still replaced: E0
    // needs a second byte from A0 to BF, so "\xE0\x80" gives two replacements, and "\xFF\xC3"
    // replaces FF but drops C3.
    const Case cases[] = {
        {"Latin-1: each high byte is its own character", "Caf\xE9 menu \x80\xA0\xFF", latin1, whole,
         "Caf\u00E9 menu \u0080\u00A0\u00FF"},
        {"Latin-1 cut anywhere: no character spans two bytes", "Caf\xE9", latin1, cut, "Caf\u00E9"},
        {"well-formed UTF-8 stays as it is", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", utf8, whole,
         "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a Latin-1 byte in UTF-8", "Caf\xE9 menu", utf8, whole, "Caf\uFFFD menu"},
        {"a character cut short inside the text is one replacement", "a\xE2\x82z", utf8, whole, "a\uFFFDz"},
        {"a four-byte character cut short inside the text", "a\xF0\x9F\x98z", utf8, whole, "a\uFFFDz"},
        {"a character cut short at the end of a whole text", "a\xE2\x82", utf8, whole, "a\uFFFD"},
        {"a stray continuation byte", "a\x80z", utf8, whole, "a\uFFFDz"},
        {"an overlong two-byte form: each byte", "\xC0\xAF", utf8, whole, "\uFFFD\uFFFD"},
        {"an overlong three-byte form: each byte", "\xE0\x80\xAF", utf8, whole, "\uFFFD\uFFFD\uFFFD"},
        {"an overlong four-byte form: each byte", "\xF0\x8F\xBF\xBF", utf8, whole,
         "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a surrogate: each byte", "\xED\xA0\x80", utf8, whole, "\uFFFD\uFFFD\uFFFD"},
        {"the last character before the surrogates", "\xED\x9F\xBF", utf8, whole, "\xED\x9F\xBF"},
        {"beyond U+10FFFF: each byte", "\xF4\x90\x80\x80", utf8, whole, "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"U+10FFFF itself", "\xF4\x8F\xBF\xBF", utf8, whole, "\xF4\x8F\xBF\xBF"},
        {"bytes that never occur", "\xF5\xFF", utf8, whole, "\uFFFD\uFFFD"},
        {"cut at a limit inside a two-byte character", "Caf\xC3", utf8, cut, "Caf"},
        {"cut at a limit inside a three-byte character", "x\xE2\x82", utf8, cut, "x"},
        {"cut at a limit inside a four-byte character", "x\xF0\x9F\x98", utf8, cut, "x"},
        {"cut at a limit between characters", "x\xF0\x9F\x98\x80", utf8, cut, "x\xF0\x9F\x98\x80"},
        {"cut after a stray byte, which is no character's start", "x\x80", utf8, cut, "x\uFFFD"},
        {"cut after an overlong start, which no more bytes would mend", "x\xE0\x80", utf8, cut,
         "x\uFFFD\uFFFD"},
        {"cut inside a character after an ill-formed one", "\xFF\xC3", utf8, cut, "\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = utf8_text(c.bytes, c.encoding, c.end);
        EXPECT_EQ(text, c.expected);
        // Checking is_utf8 as well catches output that matches nothing expected yet is still
        // ill-formed.
        EXPECT_TRUE(is_utf8(text));
    }
}

}  // namespace
}  // namespace pelliquart
