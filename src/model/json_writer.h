// The one JSON writer: records in their declared member order, free-form values in key byte order, numbers as
// the shortest text that reads back to the same double (a whole number below 1e16 keeps ".0"), and strings
// that escape only the quote, the backslash and control characters. Writing never fails and never recurses,
// and what it writes is always UTF-8: an ill-formed byte sequence in a string is written as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace pelliquart {

enum class JsonLayout { Compact, Pretty };

// Appends the shortest round-trip text of a finite double (callers write null for the others).
void append_json_float(std::string& out, double value);

// The general form of the same text, for any finite double; append_json_float takes a quicker road for short
// decimals and must always agree with it.
void append_shortest_float(std::string& out, double value);

// Appends a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

// Streams tokens into a text. Commas, colons and (in the pretty layout) line breaks with a two-space indent
// are placed by the writer; callers only say what comes next.
class JsonWriter {
  public:
    explicit JsonWriter(std::string& out, JsonLayout layout = JsonLayout::Compact)
        : out_(out), layout_(layout) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    void key(std::string_view name) {
        separate();
        append_json_string(out_, name);
        out_ += layout_ == JsonLayout::Pretty ? ": " : ":";
        after_key_ = true;
    }

    // A key that is known to need no escaping (a record's own member names).
    void plain_key(std::string_view name) {
        separate();
        out_ += '"';
        out_ += name;
        out_ += layout_ == JsonLayout::Pretty ? "\": " : "\":";
        after_key_ = true;
    }

    // A compact-layout key already spelled out as `"name":`.
    void compact_key(std::string_view quoted_with_colon) {
        separate();
        out_ += quoted_with_colon;
        after_key_ = true;
    }

    JsonLayout layout() const { return layout_; }

    // Whether a number that is not finite was written (as null, which does not read back as that number).
    bool wrote_non_finite() const { return wrote_non_finite_; }

    void null() { scalar("null"); }
    void boolean(bool value) { scalar(value ? "true" : "false"); }
    void number(double value);
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void number(std::uint32_t value) { number(static_cast<std::uint64_t>(value)); }
    void number(std::uint8_t value) { number(static_cast<std::uint64_t>(value)); }
    void string(std::string_view text) {
        separate();
        append_json_string(out_, text);
        need_comma_ = true;
    }

    // Writes a whole free-form value with an explicit stack, whatever its depth.
    void value(const Json& value);

    // Appends text that is already one complete JSON value.
    void raw(std::string_view json_text) { scalar(json_text); }

  private:
    void separate() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (need_comma_) out_ += ',';
        if (layout_ == JsonLayout::Pretty && depth_ > 0) newline();
    }
    void scalar(std::string_view text) {
        separate();
        out_ += text;
        need_comma_ = true;
    }
    void open(char bracket) {
        separate();
        out_ += bracket;
        ++depth_;
        need_comma_ = false;
    }
    void close(char bracket) {
        --depth_;
        if (layout_ == JsonLayout::Pretty && need_comma_) newline();
        out_ += bracket;
        need_comma_ = true;
    }
    void newline() {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }

    std::string& out_;
    JsonLayout layout_;
    int depth_ = 0;
    bool need_comma_ = false;
    bool after_key_ = false;
    bool wrote_non_finite_ = false;
};

std::string write_json(const Json& value, JsonLayout layout = JsonLayout::Compact);

}  // namespace pelliquart
