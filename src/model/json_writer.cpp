/*
 * Formats numbers and strings for JsonWriter and streams whole Json values. Doubles first try a
 * fast path for short decimals. Otherwise they take to_chars's shortest scientific digits and lay
 * them out again in plain or exponent form. Strings are copied in unescaped runs, with escapes for
 * the quote, the backslash and control bytes, and with U+FFFD for ill-formed UTF-8.
 * JsonWriter::value walks a value with an explicit iterator stack and drives the writer's begin,
 * key and end calls, so the writer alone places commas and layout.
 */
#include "model/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "model/utf8.h"

namespace pelliquart {

namespace {

// Writes the exponent part without padding ("e16", "e-7").
void append_exponent(std::string& out, int exponent) {
    // A double's exponent has at most three digits and a sign, so eight bytes are enough.
    out += 'e';
    char digits[8];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, exponent);
    out.append(digits, end);
}

// Exact powers of ten, as doubles.
constexpr double powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// Most recorded numbers are short decimals (pixel positions, times in milliseconds). For those the text is
// found without the general algorithm: the fewest fraction digits k for which n / 10^k reads back as the
// value. Dividing two exact doubles rounds correctly, exactly as reading the decimal text would, so the test
// is exact; with |n| < 2^53 and the value in the plain-decimal range, the fewest fraction digits are the
// shortest text.
bool append_short_decimal(std::string& out, double value) {
    const double magnitude = std::fabs(value);
    // A value outside [1e-5, 1e15) returns false and is left to the general form.
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) return false;
    // Example 0.25: k=0 rounds to 0, and 0/1 is not 0.25. k=1 rounds 2.5 to 3, and 0.3 misses. k=2
    // gives 25, and 25/100 equals 0.25, so the text is "0.25".
    for (int k = 0; k <= 8; ++k) {
        const double scaled = magnitude * powers_of_ten[k];
        if (scaled >= 9007199254740992.0) return false;  // 2^53: beyond it integers are no longer exact
        const auto whole = static_cast<std::uint64_t>(std::llround(scaled));
        // The division reads back exactly, so equality means these k digits reproduce the value.
        if (static_cast<double>(whole) / powers_of_ten[k] != magnitude) continue;
        if (std::signbit(value)) out += '-';
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, whole);
        const int length = static_cast<int>(end - digits);
        // A whole value such as 12 is written as "12.0".
        if (k == 0) {
            out.append(digits, end);
            out += ".0";
            return true;
        }
        // Example 0.05: k=2 and whole=5 with length 1, giving "0." then one '0' then "5".
        if (length <= k) {
            out += "0.";
            out.append(static_cast<std::size_t>(k - length), '0');
            out.append(digits, end);
            return true;
        }
        // Example 12.5: k=1 and whole=125, giving "12", then ".", then "5".
        out.append(digits, static_cast<std::size_t>(length - k));
        out += '.';
        out.append(digits + length - k, end);
        return true;
    }
    // A value that needs more than eight fraction digits takes the general form.
    return false;
}

}  // namespace

void append_json_float(std::string& out, double value) {
    // Zero skips the fast path, so the general form writes its sign as "-0.0" or "0.0".
    if (value != 0.0 && append_short_decimal(out, value)) return;
    append_shortest_float(out, value);
}

void append_shortest_float(std::string& out, double value) {
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Shortest round-trip digits in scientific form, "d[.ddd]e[+-]x", then laid out like the classic
    // shortest-float printers: plain decimals for 1e-5 <= |v| < 1e16, exponent form otherwise.
    char buffer[40];
    // Without a precision, to_chars gives the shortest round-trip digits, for example 1234.5 as
    // "1.2345e+03".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* cursor = buffer;
    if (*cursor == '-') {
        out += '-';
        ++cursor;
    }
    char digits[24];
    int length = 0;
    const char* e =
        static_cast<const char*>(std::memchr(cursor, 'e', static_cast<std::size_t>(end - cursor)));
    // Collects the digits without the point. For 1234.5 that is "12345" with length 5, exponent 3
    // and point 4.
    for (const char* c = cursor; c < e; ++c) {
        if (*c != '.') digits[length++] = *c;
    }
    int exponent10 = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent10);
    const int point = exponent10 + 1;  // digits before the decimal point; value = 0.d1d2... * 10^point

    // A whole number: for 1e15 the digit "1" is followed by 15 zeros and ".0".
    if (point >= length && point <= 16) {
        out.append(digits, static_cast<std::size_t>(length));
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out.append(digits, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits + point, static_cast<std::size_t>(length - point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, static_cast<std::size_t>(length));
    } else if (length == 1) {
        out += digits[0];
        append_exponent(out, point - 1);
    } else {
        out += digits[0];
        out += '.';
        out.append(digits + 1, static_cast<std::size_t>(length - 1));
        append_exponent(out, point - 1);
    }
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* c = run; c < end; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // Ordinary ASCII bytes stay in the pending run, which is copied in one append when a
        // special byte or the end is reached.
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') continue;
        if (byte >= 0x80) {
            // A text that is not UTF-8 would make the whole answer unreadable to a page; its ill-formed
            // bytes are written as U+FFFD and the rest of it stands.
            const auto sequence = utf8_sequence_at(std::string_view(c, static_cast<std::size_t>(end - c)));
            // A valid multibyte sequence stays in the run and is skipped whole. An invalid one
            // flushes the run, writes replacement_character and resumes after sequence.length
            // bytes.
            if (!sequence.valid) {
                out.append(run, c);
                out += replacement_character;
                run = c + sequence.length;
            }
            // The loop's own ++c completes the skip past the sequence.
            c += sequence.length - 1;
            continue;
        }
        out.append(run, c);
        run = c + 1;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
        }
    }
    out.append(run, end);
    out += '"';
}

void JsonWriter::number(double value) {
    // A non-finite value is written as null and flagged, so callers such as
    // write_list_read_from_value can tell that the text would not read back.
    if (!std::isfinite(value)) {
        wrote_non_finite_ = true;
        null();
        return;
    }
    separate();
    append_json_float(out_, value);
    need_comma_ = true;
}

void JsonWriter::number(std::uint64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    scalar(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void JsonWriter::number(std::int64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    scalar(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Each pass first emits current, if there is one, and then advances the top frame. A frame whose
// iterator is exhausted closes its container and is popped. The walk returns once the root is
// emitted and no frames remain.
void JsonWriter::value(const Json& root) {
    struct Frame {
        const Json* container;
        Json::const_iterator next;
    };
    std::vector<Frame> stack;
    const Json* current = &root;
    for (;;) {
        if (current != nullptr) {
            switch (current->type()) {
                case Json::value_t::object:
                    begin_object();
                    stack.push_back({current, current->cbegin()});
                    break;
                case Json::value_t::array:
                    begin_array();
                    stack.push_back({current, current->cbegin()});
                    break;
                case Json::value_t::string:
                    string(current->get_ref<const std::string&>());
                    break;
                case Json::value_t::boolean:
                    boolean(current->get<bool>());
                    break;
                case Json::value_t::number_unsigned:
                    number(current->get<std::uint64_t>());
                    break;
                case Json::value_t::number_integer:
                    number(current->get<std::int64_t>());
                    break;
                case Json::value_t::number_float:
                    number(current->get<double>());
                    break;
                default:
                    null();
                    break;
            }
            // Clearing current makes the next part of the pass only advance or close the open
            // containers.
            current = nullptr;
        }
        if (stack.empty()) return;
        Frame& top = stack.back();
        if (top.next == top.container->cend()) {
            if (top.container->is_object()) {
                end_object();
            } else {
                end_array();
            }
            stack.pop_back();
            continue;
        }
        // Object members are preceded by their escaped key. Array elements are not.
        if (top.container->is_object()) key(top.next.key());
        current = &*top.next;
        ++top.next;
    }
}

// Writes a whole free-form value in the chosen layout into a new string.
std::string write_json(const Json& value, JsonLayout layout) {
    std::string out;
    JsonWriter writer(out, layout);
    writer.value(value);
    return out;
}

}  // namespace pelliquart
