// Writes the compact text that reading a value of type T from an in-memory JSON value (read_from_value) and
// writing it (json_write.h) gives, in one walk of the value and without building the records: the same
// members in declared order, the same numbers, strings and absence rules. It answers false where the reader
// would refuse the value, and also where it cannot be sure of the reader's answer (a record or enumeration
// given in one of their other forms, a record member that takes a default, a deeply nested free-form value);
// the caller then drops what was written and reads the value as before, which gives the reader's own answer
// and message.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/boxed_optional.h"
#include "model/json.h"
#include "model/json_read.h"
#include "model/json_source.h"
#include "model/json_value_source.h"
#include "model/json_write.h"
#include "model/json_writer.h"
#include "model/record_fields.h"

namespace pelliquart {

namespace value_rewrite {

// Free-form values deeper than this are left to the reader, which measures them against its own limit; the
// records around one nest only a few levels, so this stays well inside that limit.
inline constexpr int max_free_form_depth = 64;

// Whether nested arrays and objects go no deeper than `limit` levels (a scalar has depth 0).
inline bool depth_within(const Json& value, int limit) {
    if (!value.is_structured()) return true;
    if (limit == 0) return false;
    for (const Json& child : value) {
        if (!depth_within(child, limit - 1)) return false;
    }
    return true;
}

// Names the type to write as; declared here so that every overload below is found from each template.
template <class T>
struct Type {};

template <DeclaredRecord Record>
bool write(JsonWriter& writer, const Json& value, Type<Record>);

inline bool write(JsonWriter& writer, const Json& value, Type<double>) {
    JsonNumber number;
    if (!number_of(value, number)) return false;
    write_value(writer, number.as_double());
    return true;
}

template <class Int>
requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) bool write(JsonWriter& writer,
                                                                           const Json& value, Type<Int>) {
    JsonNumber number;
    if (!number_of(value, number)) return false;
    switch (number.form) {
        case JsonNumber::Form::Unsigned:
            if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
                return false;
            write_value(writer, static_cast<Int>(number.unsigned_value));
            return true;
        case JsonNumber::Form::Negative:
            if (number.signed_value < static_cast<std::int64_t>(std::numeric_limits<Int>::min()))
                return false;
            write_value(writer, static_cast<Int>(number.signed_value));
            return true;
        default:
            return false;
    }
}

inline bool write(JsonWriter& writer, const Json& value, Type<bool>) {
    if (!value.is_boolean()) return false;
    write_value(writer, value.get<bool>());
    return true;
}

inline bool write(JsonWriter& writer, const Json& value, Type<std::string>) {
    if (!value.is_string()) return false;
    writer.string(value.get_ref<const std::string&>());
    return true;
}

// The reader copies a free-form value as it is.
inline bool write(JsonWriter& writer, const Json& value, Type<Json>) {
    if (!depth_within(value, max_free_form_depth)) return false;
    writer.value(value);
    return true;
}

template <DeclaredEnum Enum>
bool write(JsonWriter& writer, const Json& value, Type<Enum>) {
    if (!value.is_string()) return false;
    const auto member = match_enum_name<Enum>(value.get_ref<const std::string&>());
    if (!member) return false;
    write_value(writer, *member);
    return true;
}

template <OptionalLike Optional>
bool write(JsonWriter& writer, const Json& value, Type<Optional>) {
    if (kind_of(value) == JsonKind::Null) {
        writer.null();
        return true;
    }
    return write(writer, value, Type<typename Optional::value_type>{});
}

template <class T>
bool write(JsonWriter& writer, const Json& value, Type<std::vector<T>>) {
    if (!value.is_array()) return false;
    writer.begin_array();
    for (const Json& element : value) {
        if (!write(writer, element, Type<T>{})) return false;
    }
    writer.end_array();
    return true;
}

// One member of a record, from its value in the object (null when the key is not there).
template <class Record, std::size_t I>
bool write_member(JsonWriter& writer, const Json* value) {
    constexpr auto& field = std::get<I>(RecordTraits<Record>::fields);
    using Member = std::remove_cvref_t<decltype(std::declval<const Record&>().*(field.member))>;
    constexpr bool may_be_absent = is_optional_like<Member> || std::is_same_v<Member, Json>;
    bool absent = value == nullptr;
    if (absent) {
        // A missing required member is refused; a missing defaulted one keeps a value this walk does not
        // know.
        if constexpr (!may_be_absent) return false;
        if (field.absence == Absence::Required || field.absence == Absence::Defaulted) return false;
    } else if constexpr (is_optional_like<Member>) {
        absent = kind_of(*value) == JsonKind::Null;
    } else if constexpr (std::is_same_v<Member, Json>) {
        // Copied as it is, then absent when it is null.
        absent = value->is_null();
    }
    if (absent && field.absence == Absence::LeaveOut) return true;
    writer.compact_key(detail::CompactKey<Record, I>::view);
    if (absent) {
        writer.null();
        return true;
    }
    if constexpr (is_optional_like<Member>) {
        return write(writer, *value, Type<typename Member::value_type>{});
    } else {
        return write(writer, *value, Type<Member>{});
    }
}

template <class Record, std::size_t... I>
bool write_members(JsonWriter& writer, const std::array<const Json*, sizeof...(I)>& values,
                   std::index_sequence<I...>) {
    return (write_member<Record, I>(writer, values[I]) && ...);
}

// The object form only: each member found by its exact key, other keys skipped, as the reader does.
template <DeclaredRecord Record>
bool write(JsonWriter& writer, const Json& value, Type<Record>) {
    if (!value.is_object()) return false;
    constexpr std::size_t count = detail::field_count<Record>;
    std::array<const Json*, count> values{};
    std::size_t next_guess = 0;
    for (auto member = value.cbegin(); member != value.cend(); ++member) {
        const std::string& key = member.key();
        const int index = key.empty() ? -1 : detail::find_field<Record>(key, next_guess);
        if (index < 0) continue;
        values[static_cast<std::size_t>(index)] = &*member;
        next_guess = static_cast<std::size_t>(index) + 1 == count ? 0 : static_cast<std::size_t>(index) + 1;
    }
    writer.begin_object();
    if (!write_members<Record>(writer, values, std::make_index_sequence<count>{})) return false;
    writer.end_object();
    return true;
}

}  // namespace value_rewrite

// Appends to `out` the text of writing the T that read_from_value<T>(value) reads; false where it cannot (see
// above), `out` then holding a partial text.
template <class T>
bool write_read_from_value(const Json& value, std::string& out) {
    JsonWriter writer(out);
    return value_rewrite::write(writer, value, value_rewrite::Type<T>{});
}

}  // namespace pelliquart
