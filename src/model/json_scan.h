// Whether a JSON text is exactly one value of a record type in the form our writer gives it, checked by
// walking the text without building the records. Stricter than the reader: records only in object form,
// no member the record does not declare, nothing after the value. A text that passes reads as a value of the
// type, so it can be passed on in place of what the reader and writer would make of it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/boxed_optional.h"
#include "model/json.h"
#include "model/json_read.h"
#include "model/json_text_source.h"
#include "model/record_fields.h"
#include "model/written_json.h"

namespace pelliquart {

namespace scan_detail {

// Empty tag type, so the overloads of scan are chosen by the target type without making a value of
// it.
template <class T>
struct Type {};

// A double accepts every number form, Huge and Float included, since all of them have a double
// value.
inline bool scan(JsonTextSource& source, Type<double>) {
    JsonNumber number;
    return source.peek() == JsonKind::Number && source.read_number(number);
}

// Only the Unsigned and Negative forms can pass, each checked against the range of Int. For
// std::int8_t, -128 passes and -129 fails; for an unsigned Int the minimum casts to 0.
template <class Int>
requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) bool scan(JsonTextSource& source, Type<Int>) {
    JsonNumber number;
    if (source.peek() != JsonKind::Number || !source.read_number(number)) return false;
    if (number.form == JsonNumber::Form::Unsigned)
        return number.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    if (number.form == JsonNumber::Form::Negative)
        return number.signed_value >= static_cast<std::int64_t>(std::numeric_limits<Int>::min());
    // Float and Huge fail, so "1.0", "1e3" and integers beyond 64 bits never pass as integers.
    return false;
}

inline bool scan(JsonTextSource& source, Type<bool>) {
    bool value = false;
    return source.peek() == JsonKind::Bool && source.read_bool(value);
}

inline bool scan(JsonTextSource& source, Type<std::string>) {
    std::string_view text;
    return source.peek() == JsonKind::String && source.read_string(text);
}

// A free-form value only has to be well formed; it is skipped, not kept.
inline bool scan(JsonTextSource& source, Type<Json>) {
    return source.skip_value();
}

inline bool scan(JsonTextSource& source, Type<WrittenJson>) {
    return source.skip_value();
}

// Null ends an optional; anything else must pass as the contained type.
template <OptionalLike Optional>
bool scan(JsonTextSource& source, Type<Optional>) {
    if (source.peek() == JsonKind::Null) return source.read_null();
    return scan(source, Type<typename Optional::value_type>{});
}

template <class T>
bool scan(JsonTextSource& source, Type<std::vector<T>>) {
    // next_element gives more=false at the closing bracket, so an empty array passes.
    if (source.peek() != JsonKind::Array || !source.begin_array()) return false;
    for (;;) {
        bool more = false;
        if (!source.next_element(more)) return false;
        if (!more) return true;
        if (!scan(source, Type<T>{})) return false;
    }
}

template <DeclaredEnum Enum>
bool scan(JsonTextSource& source, Type<Enum>) {
    std::string_view name;
    return source.peek() == JsonKind::String && source.read_string(name) && match_enum_name<Enum>(name);
}

// The fold scans only at the position equal to index. The comma expression yields true there,
// which stops the || chain, while ok keeps the scan's own result. An index past the fields leaves
// ok false.
template <class Record, std::size_t... I>
bool scan_field_at(JsonTextSource& source, std::size_t index, std::index_sequence<I...>) {
    bool ok = false;
    ((index == I
          ? (ok = scan(
                 source,
                 Type<std::remove_cvref_t<decltype(std::declval<Record&>().*
                                                   (std::get<I>(RecordTraits<Record>::fields).member))>>{}),
             true)
          : false) ||
     ...);
    return ok;
}

template <DeclaredRecord Record>
bool scan(JsonTextSource& source, Type<Record>) {
    constexpr std::size_t count = detail::field_count<Record>;
    // Bit i of seen marks field i as read.
    static_assert(count <= 32, "presence is tracked in 32 bits");
    if (source.peek() != JsonKind::Object || !source.begin_object()) return false;
    std::uint32_t seen = 0;
    // Hint given to find_field: the position after the last match, wrapping to 0. With 3 fields, a
    // match at 2 gives 0.
    std::size_t next_guess = 0;
    for (;;) {
        bool more = false;
        std::string_view key;
        if (!source.next_key(more, key)) return false;
        if (!more) break;
        // An empty key is refused without a lookup.
        const int index = key.empty() ? -1 : detail::find_field<Record>(key, next_guess);
        if (index < 0) return false;
        const std::uint32_t bit = 1u << index;
        // A repeated member fails here, unlike free-form objects, where the last value wins.
        if (seen & bit) return false;
        seen |= bit;
        const auto at = static_cast<std::size_t>(index);
        next_guess = at + 1 == count ? 0 : at + 1;
        if (!scan_field_at<Record>(source, at, std::make_index_sequence<count>{})) return false;
    }
    // Each Required field must have been seen; other fields may be left out.
    for (std::size_t i = 0; i < count; ++i) {
        if (detail::absences<Record>[i] == Absence::Required && !(seen & (1u << i))) return false;
    }
    return true;
}

}  // namespace scan_detail

template <class T>
bool scans_as(std::string_view text) {
    JsonTextSource source(text);
    // finish fails if anything but whitespace follows the value.
    return scan_detail::scan(source, scan_detail::Type<T>{}) && source.finish();
}

}  // namespace pelliquart
