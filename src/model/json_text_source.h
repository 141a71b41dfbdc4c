// Pull reader over JSON text for the record readers: no intermediate tree, strings without escapes are viewed
// in place, and every failure carries the line and column where reading stopped. Nesting is limited to
// max_json_depth levels so that a hostile text cannot exhaust the stack.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "model/json_source.h"
#include "model/read_error.h"

namespace pelliquart {

// Pull reader: a caller peeks at the next value's kind and then calls the matching read or
// container method. Each call moves cursor_ forward past what it consumed. A false return means an
// error has been recorded, and take_error then yields it.
class JsonTextSource {
  public:
    static constexpr bool is_text = true;

    explicit JsonTextSource(std::string_view text)
        : begin_(text.data()), cursor_(text.data()), end_(text.data() + text.size()) {}

    // Classifies the value by its first non-blank byte only and consumes nothing. Whether the
    // value is well formed is checked by the matching read, so "tx" reports Bool here and fails
    // later in literal.
    JsonKind peek() {
        skip_whitespace();
        if (cursor_ == end_) {
            syntax_error("EOF while parsing a value", cursor_);
            return JsonKind::Invalid;
        }
        switch (*cursor_) {
            case '"':
                return JsonKind::String;
            case '{':
                return JsonKind::Object;
            case '[':
                return JsonKind::Array;
            case 't':
            case 'f':
                return JsonKind::Bool;
            case 'n':
                return JsonKind::Null;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return JsonKind::Number;
            default:
                // The error position is one past the offending byte. At end of text it is the
                // cursor itself.
                syntax_error("expected value", cursor_ + 1);
                return JsonKind::Invalid;
        }
    }

    bool read_null() { return literal("null"); }
    bool read_bool(bool& out) {
        // Precondition: peek returned Bool, so the cursor is on 't' or 'f'. literal then checks
        // that the whole word is there.
        out = *cursor_ == 't';
        return literal(out ? "true" : "false");
    }
    bool read_number(JsonNumber& out);
    bool read_string(std::string_view& out) {
        // Precondition: the cursor is on an opening quote, either because peek returned String or
        // because next_key checked for it.
        const char* start = cursor_ + 1;  // past the opening quote
        // A local cursor: the member would be stored back on every character.
        for (const char* c = start; c < end_; ++c) {
            if (*c == '"') {
                out = std::string_view(start, static_cast<std::size_t>(c - start));
                cursor_ = c + 1;
                return true;
            }
            // A backslash or a raw control byte means the string cannot be viewed in place.
            // read_escaped_string takes over with start at the first character and the cursor on
            // that byte.
            if (*c == '\\' || static_cast<unsigned char>(*c) < 0x20) {
                cursor_ = c;
                return read_escaped_string(start, out);
            }
        }
        // An unterminated string moves the cursor to the end, so the error reports the end of the
        // text.
        cursor_ = end_;
        return syntax_error("EOF while parsing a string", cursor_);
    }

    bool begin_array() { return enter(); }
    // first_[depth_] is set while no element has been read at this level. The first call therefore
    // takes ']' as an empty array, with no comma needed. Later calls need ',' before each element.
    bool next_element(bool& more) {
        skip_whitespace();
        if (cursor_ == end_) return syntax_error("EOF while parsing a list", cursor_);
        if (first_[depth_]) {
            first_[depth_] = false;
            if (*cursor_ == ']') return leave(more);
            more = true;
            return true;
        }
        if (*cursor_ == ']') return leave(more);
        if (*cursor_ != ',') return syntax_error("expected `,` or `]`", cursor_ + 1);
        ++cursor_;
        skip_whitespace();
        // "[1,]" fails here after the comma. If the text ends right after the comma, the call
        // succeeds with more = true, and the following peek reports the EOF.
        if (cursor_ < end_ && *cursor_ == ']') return syntax_error("trailing comma", cursor_ + 1);
        more = true;
        return true;
    }
    // After the fields of a record in array form: the array must end here.
    bool end_fixed_array(std::size_t /*fields_read*/) {
        skip_whitespace();
        if (cursor_ < end_ && *cursor_ == ']') {
            bool more;
            return leave(more);
        }
        if (cursor_ == end_) return syntax_error("EOF while parsing a list", cursor_);
        return syntax_error("trailing characters", cursor_ + 1);
    }

    bool begin_object() { return enter(); }
    // The key follows the same first-or-comma rule as next_element. On success the cursor sits
    // just past ':', so the caller reads the member's value next.
    bool next_key(bool& more, std::string_view& key) {
        skip_whitespace();
        if (cursor_ == end_) return syntax_error("EOF while parsing an object", cursor_);
        if (first_[depth_]) {
            first_[depth_] = false;
            if (*cursor_ == '}') return leave(more);
        } else {
            if (*cursor_ == '}') return leave(more);
            if (*cursor_ != ',') return syntax_error("expected `,` or `}`", cursor_ + 1);
            ++cursor_;
            skip_whitespace();
            if (cursor_ == end_) return syntax_error("EOF while parsing an object", cursor_);
            if (*cursor_ == '}') return syntax_error("trailing comma", cursor_ + 1);
        }
        if (*cursor_ != '"') return syntax_error("key must be a string", cursor_ + 1);
        // Keys go through read_string, so an escaped key takes the same path as an escaped value.
        if (!read_string(key)) return false;
        skip_whitespace();
        if (cursor_ == end_) return syntax_error("EOF while parsing an object", cursor_);
        if (*cursor_ != ':') return syntax_error("expected `:`", cursor_ + 1);
        ++cursor_;
        more = true;
        return true;
    }

    bool skip_value() { return parse_value(nullptr); }
    bool read_any(Json& out) { return parse_value(&out); }

    // Describes the next value for an "invalid type" message; consumes it.
    std::string describe_next();

    // Ends the input: only whitespace may follow the value.
    bool finish();

    // Reports the failure at the current cursor position.
    bool fail(ReadErrorKind kind, std::string message) { return fail_at(kind, std::move(message), cursor_); }
    bool syntax_error(std::string_view message, const char* at) {
        return fail_at(ReadErrorKind::Syntax, std::string(message), at);
    }
    // Call only after a method has returned false. It moves the stored error out.
    ReadError take_error() { return std::move(*error_); }

  private:
    void skip_whitespace() {
        const char* c = cursor_;
        while (c < end_ && (*c == ' ' || *c == '\n' || *c == '\r' || *c == '\t'))
            ++c;
        cursor_ = c;
    }
    bool literal(std::string_view word);
    // depth_ counts the open containers. Opening one more when depth_ is already max_json_depth
    // fails, and the error points one past the bracket.
    bool enter() {
        if (depth_ + 1 > max_json_depth) return syntax_error("recursion limit exceeded", cursor_ + 1);
        ++cursor_;
        first_[++depth_] = true;
        return true;
    }
    // Consumes the closing bracket and drops one level. more = false tells the caller that the
    // container has ended.
    bool leave(bool& more) {
        ++cursor_;
        --depth_;
        more = false;
        return true;
    }
    bool read_escaped_string(const char* start, std::string_view& out);
    bool parse_value(Json* out);
    bool fail_at(ReadErrorKind kind, std::string message, const char* at);

    const char* begin_;
    const char* cursor_;
    const char* end_;
    int depth_ = 0;
    // Holds one "nothing read yet" flag per open level. enter sets the flag at index depth_ after
    // incrementing it, so index 0 is never used and the size leaves room for depth max_json_depth.
    bool first_[max_json_depth + 2] = {};
    std::string scratch_;
    std::optional<ReadError> error_;
};

}  // namespace pelliquart
