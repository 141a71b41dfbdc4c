#include "model/utf8.h"

#include <cstdint>
#include <cstring>

namespace pelliquart {

namespace {

// The sequence at `c` (before `end`), by the table of well-formed UTF-8 byte sequences: the range that a
// lead byte allows its second byte excludes overlong forms, surrogates and code points past U+10FFFF.
Utf8Sequence sequence_at(const unsigned char* c, const unsigned char* end) {
    const unsigned char lead = *c;
    if (lead < 0x80) return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t at = 1; at < length; ++at) {
        if (c + at == end || c[at] < low || c[at] > high) return {at, false};
        low = 0x80;
        high = 0xBF;
    }
    return {length, true};
}

// Whether the ill-formed sequence at `c` is a character that the end of the bytes cut short: only running out
// of bytes ends a sequence that starts with a lead byte exactly at the end.
bool cut_short(const unsigned char* c, Utf8Sequence sequence, const unsigned char* end) {
    return !sequence.valid && c + sequence.length == end && *c >= 0xC2 && *c <= 0xF4;
}

}  // namespace

bool is_utf8(std::string_view text) {
    const auto* c = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = c + text.size();
    while (c < end) {
        // Eight ASCII bytes at a time: nearly all of a page's text.
        while (end - c >= 8) {
            std::uint64_t word;
            std::memcpy(&word, c, 8);
            if (word & 0x8080808080808080ull) break;
            c += 8;
        }
        if (c == end) break;
        const auto sequence = sequence_at(c, end);
        if (!sequence.valid) return false;
        c += sequence.length;
    }
    return true;
}

Utf8Sequence utf8_sequence_at(std::string_view bytes) {
    const auto* c = reinterpret_cast<const unsigned char*>(bytes.data());
    return sequence_at(c, c + bytes.size());
}

std::string_view without_cut_character(std::string_view bytes) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();
    // A character is at most four bytes: its lead is among the last three.
    for (const auto* c = end; c > begin && end - c < 3;) {
        --c;
        if (*c < 0x80 || *c > 0xBF) {
            if (cut_short(c, sequence_at(c, end), end)) return bytes.substr(0, std::size_t(c - begin));
            break;
        }
    }
    return bytes;
}

std::string utf8_text(std::string_view bytes, TextEncoding encoding, TextEnd end) {
    if (end == TextEnd::Cut && encoding == TextEncoding::Utf8) bytes = without_cut_character(bytes);
    std::string text;
    text.reserve(bytes.size());
    const auto* c = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const stop = c + bytes.size();
    if (encoding == TextEncoding::Latin1) {
        for (; c < stop; ++c) {
            if (*c < 0x80) {
                text += char(*c);
            } else {
                text += char(0xC0 | (*c >> 6));
                text += char(0x80 | (*c & 0x3F));
            }
        }
        return text;
    }
    while (c < stop) {
        const auto sequence = sequence_at(c, stop);
        if (sequence.valid) {
            text.append(reinterpret_cast<const char*>(c), sequence.length);
        } else {
            text += replacement_character;
        }
        c += sequence.length;
    }
    return text;
}

std::string valid_utf8(std::string text) {
    if (is_utf8(text)) return text;
    return utf8_text(text);
}

}  // namespace pelliquart
