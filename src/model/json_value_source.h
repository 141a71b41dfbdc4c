// Walks an in-memory JSON value (a command argument or a result built in memory) for the record readers.
// Objects hold each key once here, so duplicate keys never arise; nesting is held to the same limit as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "model/json_source.h"
#include "model/read_error.h"

namespace pelliquart {

// The kind a value reads as.
inline JsonKind kind_of(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return JsonKind::Bool;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return JsonKind::Number;
        case Json::value_t::string:
            return JsonKind::String;
        case Json::value_t::array:
            return JsonKind::Array;
        case Json::value_t::object:
            return JsonKind::Object;
        default:
            return JsonKind::Null;
    }
}

// The number a value reads as; false when it is no number.
inline bool number_of(const Json& value, JsonNumber& out) {
    switch (value.type()) {
        case Json::value_t::number_unsigned:
            out.form = JsonNumber::Form::Unsigned;
            out.unsigned_value = value.get<std::uint64_t>();
            return true;
        case Json::value_t::number_integer: {
            const auto number = value.get<std::int64_t>();
            if (number >= 0) {
                out.form = JsonNumber::Form::Unsigned;
                out.unsigned_value = static_cast<std::uint64_t>(number);
            } else {
                out.form = JsonNumber::Form::Negative;
                out.signed_value = number;
            }
            return true;
        }
        case Json::value_t::number_float:
            out.form = JsonNumber::Form::Float;
            out.float_value = value.get<double>();
            return true;
        default:
            return false;
    }
}

class JsonValueSource {
  public:
    static constexpr bool is_text = false;

    // `depth`: how many arrays and objects hold the root where it lies within a larger value, so that a part
    // read on its own meets the nesting limit where the whole would.
    explicit JsonValueSource(const Json& root, int depth = 0) : current_(&root), depth_(depth) {}

    JsonKind peek() const { return kind_of(*current_); }
    const Json& current() const { return *current_; }

    bool read_null() { return true; }
    bool read_bool(bool& out) {
        out = current_->get<bool>();
        return true;
    }
    bool read_number(JsonNumber& out) const;
    bool read_string(std::string_view& out) {
        out = current_->get_ref<const std::string&>();
        return true;
    }

    bool begin_array() { return enter(); }
    bool next_element(bool& more) {
        Frame& top = stack_.back();
        if (top.next == top.container->cend()) {
            stack_.pop_back();
            more = false;
            return true;
        }
        current_ = &*top.next;
        ++top.next;
        more = true;
        return true;
    }
    // After the fields of a record in array form: more values than fields are refused.
    bool end_fixed_array(std::size_t /*fields_read*/) {
        Frame top = stack_.back();
        stack_.pop_back();
        if (top.next == top.container->cend()) return true;
        return fail(ReadErrorKind::InvalidLength,
                    invalid_length_message(top.container->size(), "fewer elements in array"));
    }

    bool begin_object() { return enter(); }
    bool next_key(bool& more, std::string_view& key) {
        Frame& top = stack_.back();
        if (top.next == top.container->cend()) {
            stack_.pop_back();
            more = false;
            return true;
        }
        key = top.next.key();
        current_ = &*top.next;
        ++top.next;
        more = true;
        return true;
    }

    bool skip_value() { return true; }
    bool read_any(Json& out);

    std::string describe_next() const;

    bool finish() const { return true; }

    bool fail(ReadErrorKind kind, std::string message) {
        if (!error_) error_ = ReadError{kind, std::move(message)};
        return false;
    }
    ReadError take_error() { return std::move(*error_); }

  private:
    struct Frame {
        const Json* container;
        Json::const_iterator next;
    };

    bool enter() {
        if (nesting() + 1 > max_json_depth) return fail(ReadErrorKind::Syntax, "recursion limit exceeded");
        stack_.push_back({current_, current_->cbegin()});
        return true;
    }

    int nesting() const { return depth_ + static_cast<int>(stack_.size()); }

    const Json* current_;
    int depth_;
    std::vector<Frame> stack_;
    std::optional<ReadError> error_;
};

// What was found, as an "invalid type" message shows it: null, boolean `true`, integer `5`, string "x",
// map...
std::string describe_json(const Json& value);

// Depth of nested arrays and objects in a value (a scalar has depth 0), measured without recursion.
int json_depth(const Json& value);

}  // namespace pelliquart
