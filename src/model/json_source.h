// What the record readers see of their input, whatever form it comes in: the kind of the next value, scalars,
// and arrays and objects entered and walked one member at a time. Two forms implement it: JSON text
// (json_text_source.h) and an in-memory value (json_value_source.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace pelliquart {

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object, Invalid };

struct JsonNumber {
    enum class Form : std::uint8_t {
        Unsigned,  // a non-negative integer that fits 64 bits
        Negative,  // a negative integer that fits 64 bits
        Float,     // written with a fraction or an exponent, or given as a double
        Huge,      // an integer literal beyond 64 bits: kept as a double and its digits
    };
    Form form = Form::Unsigned;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0.0;
    std::string_view literal;  // Huge only

    double as_double() const {
        switch (form) {
            case Form::Unsigned:
                return static_cast<double>(unsigned_value);
            case Form::Negative:
                return static_cast<double>(signed_value);
            default:
                return float_value;
        }
    }
};

}  // namespace pelliquart
