// The generic writer of records, lists and scalars: as text in declared member order, or as an in-memory
// value (whose objects then list their members in key byte order). Both apply the same absence rules: a
// required member always, an optional one as null or left out as its record declares, a float that is not
// finite as null.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "model/boxed_optional.h"
#include "model/json.h"
#include "model/json_writer.h"
#include "model/record_fields.h"
#include "model/written_json.h"

namespace pelliquart {

// A non-finite double is written by the writer as null, and the writer records that it did so.
inline void write_value(JsonWriter& writer, double value) {
    writer.number(value);
}
inline void write_value(JsonWriter& writer, bool value) {
    writer.boolean(value);
}
inline void write_value(JsonWriter& writer, const std::string& value) {
    writer.string(value);
}
inline void write_value(JsonWriter& writer, const Json& value) {
    writer.value(value);
}

// As it was written; the pretty layout lays it out again.
inline void write_value(JsonWriter& writer, const WrittenJson& value) {
    // In the compact layout the stored text is appended unchanged. In the pretty layout the value
    // is written again so that its indentation matches the surrounding text.
    if (writer.layout() == JsonLayout::Compact) {
        writer.raw(value.text());
        return;
    }
    writer.value(value.value());
}

// bool is excluded so that it reaches the boolean overload. Signed integers widen to int64 and
// unsigned ones to uint64.
template <class Int>
requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) void write_value(JsonWriter& writer,
                                                                                 Int value) {
    if constexpr (std::is_signed_v<Int>) {
        writer.number(static_cast<std::int64_t>(value));
    } else {
        writer.number(static_cast<std::uint64_t>(value));
    }
}

// An empty optional is written as null. A present one is written through the overload for its
// contained type.
template <OptionalLike Optional>
void write_value(JsonWriter& writer, const Optional& value) {
    if (!value) {
        writer.null();
        return;
    }
    write_value(writer, *value);
}

template <class T>
void write_value(JsonWriter& writer, const std::vector<T>& values) {
    writer.begin_array();
    for (const T& value : values)
        write_value(writer, value);
    writer.end_array();
}

// Writes the name at the index of the enum's underlying value. The value must be a valid index
// into names.
template <DeclaredEnum Enum>
void write_value(JsonWriter& writer, Enum value) {
    writer.string(EnumTraits<Enum>::names[static_cast<std::size_t>(value)]);
}

namespace detail {

// Only empty optionals, null Json values and empty WrittenJson values count as absent. Every other
// member is always present.
template <class T>
bool is_absent(const T&) {
    return false;
}
template <OptionalLike Optional>
bool is_absent(const Optional& value) {
    return !value.has_value();
}

inline bool is_absent(const Json& value) {
    return value.is_null();
}
inline bool is_absent(const WrittenJson& value) {
    return !value.has_value();
}

}  // namespace detail

namespace detail {

// `"key":` of one record member, spelled out at compile time: a record's keys need no escaping.
template <class Record, std::size_t I>
struct CompactKey {
    static constexpr std::string_view key = std::get<I>(RecordTraits<Record>::fields).key;
    // Builds the key with its quotes and colon and no terminator. For example, key "x" gives the
    // four bytes "x": and the view covers the whole array.
    static constexpr auto text = [] {
        std::array<char, key.size() + 3> out{};
        out[0] = '"';
        for (std::size_t i = 0; i < key.size(); ++i)
            out[i + 1] = key[i];
        out[key.size() + 1] = '"';
        out[key.size() + 2] = ':';
        return out;
    }();
    static constexpr std::string_view view{text.data(), text.size()};
};

template <class Record, std::size_t I>
void write_member(JsonWriter& writer, const Record& record) {
    const auto& field = std::get<I>(RecordTraits<Record>::fields);
    const auto& member = record.*(field.member);
    const bool absent = is_absent(member);
    // A LeaveOut member that is absent writes nothing, not even its key. Any other absent member
    // is written as its key followed by null.
    if (absent && field.absence == Absence::LeaveOut) return;
    if (writer.layout() == JsonLayout::Compact) {
        writer.compact_key(CompactKey<Record, I>::view);
    } else {
        writer.plain_key(field.key);
    }
    if (absent) {
        writer.null();
        return;
    }
    write_value(writer, member);
}

// The fold writes the members in the order of the record's declared fields.
template <class Record, std::size_t... I>
void write_members(JsonWriter& writer, const Record& record, std::index_sequence<I...>) {
    (write_member<Record, I>(writer, record), ...);
}

}  // namespace detail

template <DeclaredRecord Record>
void write_value(JsonWriter& writer, const Record& record) {
    writer.begin_object();
    constexpr std::size_t count =
        std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<Record>::fields)>>;
    detail::write_members(writer, record, std::make_index_sequence<count>{});
    writer.end_object();
}

// Compact text of any writable value.
template <class T>
std::string write_json_text(const T& value) {
    std::string out;
    JsonWriter writer(out);
    write_value(writer, value);
    return out;
}

// A non-finite double becomes null, as in the text writer. No flag records it here.
inline Json to_json_value(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}
inline Json to_json_value(bool value) {
    return Json(value);
}
inline Json to_json_value(const std::string& value) {
    return Json(value);
}
inline Json to_json_value(const Json& value) {
    return value;
}
inline Json to_json_value(const WrittenJson& value) {
    return value.value();
}

template <class Int>
requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) Json to_json_value(Int value) {
    return Json(value);
}

template <OptionalLike Optional>
Json to_json_value(const Optional& value) {
    return value ? to_json_value(*value) : Json(nullptr);
}

template <class T>
Json to_json_value(const std::vector<T>& values) {
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(values.size());
    for (const T& value : values)
        array.push_back(to_json_value(value));
    return array;
}

template <DeclaredEnum Enum>
Json to_json_value(Enum value) {
    return Json(std::string(EnumTraits<Enum>::names[static_cast<std::size_t>(value)]));
}

// A LeaveOut member that is absent adds no key at all. A WriteNull member that is absent stores
// null under its key.
template <DeclaredRecord Record>
Json to_json_value(const Record& record) {
    Json object = Json::object();
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    const auto& member = record.*(field.member);
                    if (detail::is_absent(member)) {
                        if (field.absence == Absence::WriteNull) object[std::string(field.key)] = nullptr;
                        return;
                    }
                    object[std::string(field.key)] = to_json_value(member);
                }(),
                ...);
        },
        RecordTraits<Record>::fields);
    return object;
}

}  // namespace pelliquart
