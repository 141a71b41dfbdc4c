/*
 * Reads JSON text piece by piece. Numbers are sorted into the JsonNumber forms, using an exact
 * fast path for short decimals before a full conversion. Strings are decoded, escapes and
 * surrogate pairs included, into a reused scratch buffer. Any value can be built into a Json or
 * just skipped, and a scalar can be turned into text for messages. Each step returns false on
 * failure, and fail_at keeps only the first error, with its line and column.
 */
#include "model/json_text_source.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "model/json_escapes.h"

namespace pelliquart {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Every integer up to 2^53 has an exact double.
constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;
// Powers of ten up to 10^22 are exact doubles; the fast path below indexes this table with its
// scale.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Converts decimal text to a double; an exponent beyond the double range is refused, one below it gives zero.
std::optional<double> text_to_double(const char* first, const char* last) {
    // from_chars is used only if it takes the whole range. Otherwise strtod on a NUL-terminated
    // copy gives infinity for an exponent that is too large, which is refused, or a value near
    // zero for one that is too small.
    double value = 0.0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && end == last) return value;
    const std::string copy(first, last);
    value = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(value)) return std::nullopt;
    return value;
}

}  // namespace

// Matches the word one character at a time, reporting a mismatch one past the bad character.
bool JsonTextSource::literal(std::string_view word) {
    for (char expected : word) {
        if (cursor_ == end_) return syntax_error("EOF while parsing a value", cursor_);
        if (*cursor_ != expected) return syntax_error("expected ident", cursor_ + 1);
        ++cursor_;
    }
    return true;
}

// Expects cursor_ on a '-' or digit, as after peek() gave Number.
bool JsonTextSource::read_number(JsonNumber& out) {
    const char* start = cursor_;
    const bool negative = *cursor_ == '-';
    if (negative) ++cursor_;
    if (cursor_ == end_) return syntax_error("EOF while parsing a value", cursor_);

    std::uint64_t magnitude = 0;
    bool overflow = false;
    // A leading zero must stand alone: "0" and "0.5" pass, "01" fails.
    if (*cursor_ == '0') {
        ++cursor_;
        if (cursor_ < end_ && is_digit(*cursor_)) return syntax_error("invalid number", cursor_ + 1);
    } else if (is_digit(*cursor_)) {
        while (cursor_ < end_ && is_digit(*cursor_)) {
            const auto digit = static_cast<std::uint64_t>(*cursor_ - '0');
            // Flags an integer above 2^64-1. Take magnitude 1844674407370955161: digit 5 gives the
            // limit 1844674407370955161, which is not exceeded, so 18446744073709551615 fits.
            // Digit 6 gives 1844674407370955160, which is exceeded, so 18446744073709551616
            // overflows. After that, magnitude wraps, but overflow sends the number to the text
            // conversion.
            if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
            magnitude = magnitude * 10 + digit;
            ++cursor_;
        }
    } else {
        return syntax_error("invalid number", cursor_ + 1);
    }

    bool is_float = false;
    // All digits as one integer, for the quick conversion below while it stays exact.
    std::uint64_t significand = magnitude;
    int fraction_digits = 0;
    bool significand_exact = !overflow;
    if (cursor_ < end_ && *cursor_ == '.') {
        is_float = true;
        ++cursor_;
        if (cursor_ == end_) return syntax_error("EOF while parsing a value", cursor_);
        if (!is_digit(*cursor_)) return syntax_error("invalid number", cursor_ + 1);
        while (cursor_ < end_ && is_digit(*cursor_)) {
            // Fraction digits are taken while the significand stays under 2^53/10. A later digit
            // marks it inexact, which forces the full conversion.
            if (significand < exact_integer_limit / 10) {
                significand = significand * 10 + static_cast<std::uint64_t>(*cursor_ - '0');
                ++fraction_digits;
            } else {
                significand_exact = false;
            }
            ++cursor_;
        }
    }
    int exponent = 0;
    if (cursor_ < end_ && (*cursor_ == 'e' || *cursor_ == 'E')) {
        is_float = true;
        ++cursor_;
        bool exponent_negative = false;
        if (cursor_ < end_ && (*cursor_ == '+' || *cursor_ == '-')) exponent_negative = *cursor_++ == '-';
        if (cursor_ == end_) return syntax_error("EOF while parsing a value", cursor_);
        if (!is_digit(*cursor_)) return syntax_error("invalid number", cursor_ + 1);
        while (cursor_ < end_ && is_digit(*cursor_)) {
            // The exponent stops growing past 100000, so int cannot overflow. Such an exponent is
            // far outside the double range either way, and text_to_double decides.
            if (exponent < 100000) exponent = exponent * 10 + (*cursor_ - '0');
            ++cursor_;
        }
        if (exponent_negative) exponent = -exponent;
    }

    // A significand below 2^53 and a power of ten up to 10^22 are both exact doubles, and one multiplication
    // or division of exact doubles rounds correctly: the result is the value the full conversion would find.
    const int scale = exponent - fraction_digits;
    // Example: "12.5e1" gives significand 125, one fraction digit and exponent 1, so scale 0 and
    // value 125.0. "1.5" gives 15 / 10^1. Plain integers never take this path because is_float is
    // false.
    if (is_float && significand_exact && significand <= exact_integer_limit && scale >= -22 && scale <= 22) {
        double value = static_cast<double>(significand);
        value = scale < 0 ? value / exact_powers_of_ten[-scale] : value * exact_powers_of_ten[scale];
        out.float_value = negative ? -value : value;
        out.form = JsonNumber::Form::Float;
        out.literal = std::string_view(start, static_cast<std::size_t>(cursor_ - start));
        return true;
    }

    if (!is_float && !overflow) {
        if (!negative) {
            out.form = JsonNumber::Form::Unsigned;
            out.unsigned_value = magnitude;
            return true;
        }
        // Magnitudes up to 2^63 fit as negatives. The unsigned 0 - magnitude wraps, and the cast
        // yields the negative value, so 2^63 becomes INT64_MIN.
        if (magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            out.form = JsonNumber::Form::Negative;
            out.signed_value = static_cast<std::int64_t>(0 - magnitude);
            return true;
        }
    }
    // Reached by floats outside the fast path and by integers beyond 64 bits, including negatives
    // below INT64_MIN, which become Huge.
    const auto value = text_to_double(start, cursor_);
    if (!value) return syntax_error("number out of range", cursor_);
    out.float_value = *value;
    out.form = is_float ? JsonNumber::Form::Float : JsonNumber::Form::Huge;
    out.literal = std::string_view(start, static_cast<std::size_t>(cursor_ - start));
    return true;
}

// start is where the string's characters begin; the part already passed, up to cursor_, is copied
// unchanged. out views scratch_, so it holds only until scratch_ is next reused.
bool JsonTextSource::read_escaped_string(const char* start, std::string_view& out) {
    scratch_.assign(start, cursor_);
    while (cursor_ < end_) {
        const char c = *cursor_;
        if (c == '"') {
            ++cursor_;
            out = scratch_;
            return true;
        }
        // Raw control characters must be escaped inside strings.
        if (static_cast<unsigned char>(c) < 0x20) {
            return syntax_error("control character (\\u0000-\\u001F) found while parsing a string",
                                cursor_ + 1);
        }
        if (c != '\\') {
            scratch_ += c;
            ++cursor_;
            continue;
        }
        ++cursor_;
        // A backslash as the last character falls through to the EOF error.
        if (cursor_ == end_) break;
        const char escape = *cursor_++;
        switch (escape) {
            case '"':
                scratch_ += '"';
                break;
            case '\\':
                scratch_ += '\\';
                break;
            case '/':
                scratch_ += '/';
                break;
            case 'b':
                scratch_ += '\b';
                break;
            case 'f':
                scratch_ += '\f';
                break;
            case 'n':
                scratch_ += '\n';
                break;
            case 'r':
                scratch_ += '\r';
                break;
            case 't':
                scratch_ += '\t';
                break;
            case 'u': {
                // Needs four characters and checks all four before advancing cursor_.
                auto read_hex4 = [this](std::uint32_t& unit) {
                    if (end_ - cursor_ < 4) return syntax_error("EOF while parsing a string", end_);
                    unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = hex_digit_value(cursor_[i]);
                        if (digit < 0) return syntax_error("invalid escape", cursor_ + i + 1);
                        unit = unit * 16 + static_cast<std::uint32_t>(digit);
                    }
                    cursor_ += 4;
                    return true;
                };
                std::uint32_t unit = 0;
                if (!read_hex4(unit)) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return syntax_error("lone trailing surrogate in hex escape", cursor_);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (end_ - cursor_ < 2 || cursor_[0] != '\\' || cursor_[1] != 'u')
                        return syntax_error("unexpected end of hex escape", cursor_);
                    cursor_ += 2;
                    std::uint32_t low = 0;
                    if (!read_hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return syntax_error("lone leading surrogate in hex escape", cursor_);
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(scratch_, unit);
                break;
            }
            default:
                return syntax_error("invalid escape", cursor_);
        }
    }
    return syntax_error("EOF while parsing a string", cursor_);
}

// With out null, the value is only checked and skipped; this is the skipping mode of skip-style
// callers. Huge numbers are stored from their double value.
bool JsonTextSource::parse_value(Json* out) {
    switch (peek()) {
        case JsonKind::Invalid:
            return false;
        case JsonKind::Null:
            if (!read_null()) return false;
            if (out) *out = nullptr;
            return true;
        case JsonKind::Bool: {
            bool value = false;
            if (!read_bool(value)) return false;
            if (out) *out = value;
            return true;
        }
        case JsonKind::Number: {
            JsonNumber number;
            if (!read_number(number)) return false;
            if (!out) return true;
            switch (number.form) {
                case JsonNumber::Form::Unsigned:
                    *out = number.unsigned_value;
                    break;
                case JsonNumber::Form::Negative:
                    *out = number.signed_value;
                    break;
                default:
                    *out = number.float_value;
                    break;
            }
            return true;
        }
        case JsonKind::String: {
            std::string_view text;
            if (!read_string(text)) return false;
            if (out) *out = std::string(text);
            return true;
        }
        case JsonKind::Array: {
            if (!begin_array()) return false;
            if (out) *out = Json::array();
            for (;;) {
                bool more = false;
                if (!next_element(more)) return false;
                if (!more) return true;
                Json* slot = nullptr;
                if (out) {
                    // A null placeholder is appended and filled in place by the recursive call.
                    out->push_back(nullptr);
                    slot = &out->back();
                }
                if (!parse_value(slot)) return false;
            }
        }
        case JsonKind::Object: {
            if (!begin_object()) return false;
            if (out) *out = Json::object();
            for (;;) {
                bool more = false;
                std::string_view key;
                if (!next_key(more, key)) return false;
                if (!more) return true;
                // A repeated key in a free-form object keeps its last value.
                Json* slot = out ? &(*out)[std::string(key)] : nullptr;
                if (!parse_value(slot)) return false;
            }
        }
    }
    return false;
}

// Consumes a scalar to name it in a message. Arrays and objects are named but not entered. An
// invalid value or a failed read gives an empty string.
std::string JsonTextSource::describe_next() {
    switch (peek()) {
        case JsonKind::Null:
            read_null();
            return "null";
        case JsonKind::Bool: {
            bool value = false;
            read_bool(value);
            return describe_bool(value);
        }
        case JsonKind::Number: {
            JsonNumber number;
            if (!read_number(number)) return {};
            if (number.form == JsonNumber::Form::Unsigned) return describe_unsigned(number.unsigned_value);
            if (number.form == JsonNumber::Form::Negative) return describe_signed(number.signed_value);
            return describe_float(number.float_value);
        }
        case JsonKind::String: {
            std::string_view text;
            if (!read_string(text)) return {};
            return describe_string(text);
        }
        case JsonKind::Array:
            return "sequence";
        case JsonKind::Object:
            return "map";
        case JsonKind::Invalid:
            return {};
    }
    return {};
}

bool JsonTextSource::finish() {
    skip_whitespace();
    // Only whitespace may follow the value.
    if (cursor_ != end_) return syntax_error("trailing characters", cursor_ + 1);
    return true;
}

bool JsonTextSource::fail_at(ReadErrorKind kind, std::string message, const char* at) {
    if (error_) return false;
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* c = begin_; c < at && c < end_; ++c) {
        if (*c == '\n') {
            ++line;
            line_start = c + 1;
        }
    }
    const auto column = static_cast<std::size_t>(at - line_start);
    error_ = ReadError{kind, fmt::format("{} at line {} column {}", message, line, column)};
    return false;
}

}  // namespace pelliquart
