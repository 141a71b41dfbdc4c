// Checking that bytes from outside (a page's message, a stored text, a file) are UTF-8 before they are read
// as text, and making text of bytes that other programs wrote in whatever encoding (a window's title, a
// process's name): whatever leaves this module as text is well-formed UTF-8, never a reason to drop what
// carries it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelliquart {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool is_utf8(std::string_view text);

// The sequence at the start of some bytes: a well-formed character of `length` bytes, or, where `valid` is
// false, the `length` bytes that one U+FFFD stands for (the longest start of a character they hold, at least
// one byte), as the Unicode standard's practice for replacing ill-formed UTF-8, which the pages' decoder
// follows too.
struct Utf8Sequence {
    std::size_t length;
    bool valid;
};
// `bytes` must not be empty.
Utf8Sequence utf8_sequence_at(std::string_view bytes);

enum class TextEncoding {
    Utf8,
    Latin1,  // ISO 8859-1: every byte is the code point of its value
};

// Whether the bytes are all there is, or the start of a longer text cut at a limit by whoever handed them
// over: a character cut there is left out rather than shown as a broken one.
enum class TextEnd { Whole, Cut };

inline constexpr std::string_view replacement_character = "\uFFFD";

// `bytes` as UTF-8: Latin-1 bytes each become their character; in UTF-8, each ill-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, a character cut short) becomes U+FFFD.
std::string utf8_text(std::string_view bytes, TextEncoding encoding = TextEncoding::Utf8,
                      TextEnd end = TextEnd::Whole);

// `bytes` without the start of a character that their end cut short, where they end so.
std::string_view without_cut_character(std::string_view bytes);

// `text` itself where it is well-formed UTF-8, else as utf8_text makes it.
std::string valid_utf8(std::string text);

}  // namespace pelliquart
