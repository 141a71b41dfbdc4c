// What a failed read of a record or list reports: the kind of failure, for callers that branch on it, and the
// message that names the field or value concerned and the expected form (text input adds the line and
// column).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelliquart {

enum class ReadErrorKind {
    Syntax,          // malformed text, trailing characters, nesting too deep
    MissingField,    // "missing field `x`"
    DuplicateField,  // "duplicate field `x`" (text only)
    UnknownVariant,  // "unknown variant `x`, expected one of ..."
    InvalidType,     // "invalid type: <found>, expected <form>"
    InvalidValue,    // "invalid value: <found>, expected <form>"
    InvalidLength,   // "invalid length <n>, expected <form>"
};

struct ReadError {
    ReadErrorKind kind;
    std::string message;
};

// The text as a message quotes it: its first 100 characters and an ellipsis when it is longer.
std::string quoted_excerpt(std::string_view text);

// Descriptions of what was found, as the messages show them.
std::string describe_string(std::string_view text);  // string "text"
std::string describe_float(double value);            // floating point `1.5`
std::string describe_unsigned(std::uint64_t value);  // integer `5`
std::string describe_signed(std::int64_t value);     // integer `-1`
inline std::string describe_bool(bool value) {
    return value ? "boolean `true`" : "boolean `false`";
}

std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
// `names` are listed in the order given, each in backticks.
std::string unknown_variant_message(std::string_view name, const std::string_view* names, std::size_t count);

}  // namespace pelliquart
