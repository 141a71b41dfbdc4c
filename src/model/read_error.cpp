/*
 * Builds the wording of read-failure messages. The describe functions render a found value, and
 * the message functions wrap that description and an expected form into one sentence. Strings and
 * variant names pass through quoted_excerpt, so a long refused value adds at most 100 characters
 * and an ellipsis to a message.
 */
#include "model/read_error.h"

#include <cmath>

#include <fmt/format.h>

#include "model/json_writer.h"

namespace pelliquart {

namespace {

// A refused value is quoted only in part, so that a message never grows with the input that caused it.
constexpr std::size_t quoted_limit = 100;

}  // namespace

// With 150 ASCII characters, the loop reaches i = 100 with characters at 100 and returns the first
// 100 bytes plus the ellipsis. Text of exactly 100 characters comes back whole, because the check
// fires only on a 101st lead byte.
std::string quoted_excerpt(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Counts UTF-8 lead bytes, so that the cut never splits a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == quoted_limit) return std::string(text.substr(0, i)) + "\u2026";
        ++characters;
    }
    return std::string(text);
}

std::string describe_string(std::string_view text) {
    std::string out = "string ";
    append_json_string(out, quoted_excerpt(text));
    return out;
}

std::string describe_float(double value) {
    // NaN and the infinities are named here rather than passed to append_json_float. A negative
    // infinity also reads as `inf`.
    if (!std::isfinite(value)) return std::isnan(value) ? "floating point `NaN`" : "floating point `inf`";
    std::string out = "floating point `";
    append_json_float(out, value);
    out += '`';
    return out;
}

std::string describe_unsigned(std::uint64_t value) {
    return fmt::format("integer `{}`", value);
}

std::string describe_signed(std::int64_t value) {
    return fmt::format("integer `{}`", value);
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field_message(std::string_view key) {
    return fmt::format("missing field `{}`", key);
}

std::string duplicate_field_message(std::string_view key) {
    return fmt::format("duplicate field `{}`", key);
}

std::string unknown_variant_message(std::string_view name, const std::string_view* names, std::size_t count) {
    std::string out = fmt::format("unknown variant `{}`, expected ", quoted_excerpt(name));
    // With no names the message ends "expected nothing"; otherwise it reads, for example,
    // "expected one of `a`, `b`".
    if (count == 0) return out + "nothing";
    out += "one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

}  // namespace pelliquart
