// The generic reader of records, lists and scalars, written once over the two input forms (JSON text and an
// in-memory value). The rules: object or array-of-fields form, exact keys, unknown keys skipped, the first
// missing required key in declaration order, integers exact (a fraction or exponent is the wrong type, out of
// range an invalid value), and a record or list read whole or not at all. The same walk checks a stored text
// against the writer's form without building anything (Walk::Check), so each rule is written once.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/boxed_optional.h"
#include "model/json.h"
#include "model/json_text_source.h"
#include "model/json_value_source.h"
#include "model/read_error.h"
#include "model/record_fields.h"
#include "model/written_json.h"

namespace pelliquart {

template <class Source>
bool fail_invalid_type(Source& source, std::string_view expected) {
    std::string found = source.describe_next();
    if (found.empty()) return false;  // the text was malformed; that error stands
    return source.fail(ReadErrorKind::InvalidType, invalid_type_message(found, expected));
}

template <class Int>
constexpr std::string_view integer_type_name() {
    if constexpr (std::is_same_v<Int, std::uint8_t>) return "u8";
    if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
    if constexpr (std::is_same_v<Int, std::uint64_t>) return "u64";
    if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
    if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
}

// Looks a name up among an enumeration's names; fails with "unknown variant" listing them all.
template <class Source, class Enum>
bool match_variant(Source& source, std::string_view name, Enum& out) {
    if (auto member = match_enum_name<Enum>(name)) {
        out = *member;
        return true;
    }
    constexpr auto& names = EnumTraits<Enum>::names;
    return source.fail(ReadErrorKind::UnknownVariant,
                       unknown_variant_message(name, names.data(), names.size()));
}

namespace detail {

template <class Record>
constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<Record>::fields)>>;

template <class Record, std::size_t... I>
constexpr auto field_keys(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::get<I>(RecordTraits<Record>::fields).key...};
}

template <class Record, std::size_t... I>
constexpr auto field_absences(std::index_sequence<I...>) {
    return std::array<Absence, sizeof...(I)>{std::get<I>(RecordTraits<Record>::fields).absence...};
}

template <class Record>
inline constexpr auto keys = field_keys<Record>(std::make_index_sequence<field_count<Record>>{});

template <class Record>
inline constexpr auto absences = field_absences<Record>(std::make_index_sequence<field_count<Record>>{});

template <class Record, std::size_t I>
using FieldType = std::remove_cvref_t<decltype(std::declval<Record&>().*
                                               (std::get<I>(RecordTraits<Record>::fields).member))>;

// How many members the array form holds: all of them, unless the record keeps later ones to its object form.
template <class Record>
constexpr std::size_t array_length() {
    if constexpr (requires { RecordTraits<Record>::array_length; }) {
        return RecordTraits<Record>::array_length;
    } else {
        return field_count<Record>;
    }
}

template <class Record>
constexpr bool all_defaulted_from(std::size_t first) {
    for (std::size_t i = first; i < array_length<Record>(); ++i) {
        if (absences<Record>[i] != Absence::Defaulted) return false;
    }
    return true;
}

// Members mostly arrive in declaration order (our own writer emits them so), so the search starts at the
// field after the one matched last and wraps around.
template <class Record>
int find_field(std::string_view key, std::size_t start) {
    constexpr std::size_t count = keys<Record>.size();
    for (std::size_t n = 0, i = start; n < count; ++n, i = i + 1 == count ? 0 : i + 1) {
        const std::string_view candidate = keys<Record>[i];
        if (candidate.size() == key.size() && candidate[0] == key[0] &&
            std::char_traits<char>::compare(candidate.data(), key.data(), key.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace detail

// Reads one value into `out`. Types with a reader of their own give it an overload for their sources; every
// other value a record holds is read by the walk below.
template <class Source, class T>
bool read_value(Source& source, T& out);

// What one walk over a value does with it: `Read` builds the value; `Check` builds nothing and only answers
// whether the value is in the form our writer gives it, which is the reader's rules and a few more: records
// only in object form with no member the record does not declare, enumerations only by name. A text that
// passes the check reads as a value of its type, and writing that value gives the text back.
enum class Walk : std::uint8_t { Read, Check };

// One overload per kind of value, over a pointer that is null when nothing is built (Walk::Check). Where
// `Read` walks a member of a value, it goes through read_value, so that a source or a type with a reader of
// its own is read by it.
template <Walk W>
struct Walker {
    static constexpr bool builds = W == Walk::Read;

    template <class Source, class T>
    static bool member(Source& source, T* out) {
        if constexpr (builds)
            return read_value(source, *out);
        else
            return value(source, out);
    }

    template <class Source>
    static bool value(Source& source, double* out) {
        if (source.peek() != JsonKind::Number) return fail_invalid_type(source, "f64");
        JsonNumber number;
        if (!source.read_number(number)) return false;
        if constexpr (builds) *out = number.as_double();
        return true;
    }

    template <class Source, class Int>
    requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) static bool value(Source& source,
                                                                                      Int* out) {
        constexpr std::string_view name = integer_type_name<Int>();
        if (source.peek() != JsonKind::Number) return fail_invalid_type(source, name);
        JsonNumber number;
        if (!source.read_number(number)) return false;
        switch (number.form) {
            case JsonNumber::Form::Unsigned:
                if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
                    return source.fail(ReadErrorKind::InvalidValue,
                                       invalid_value_message(describe_unsigned(number.unsigned_value), name));
                if constexpr (builds) *out = static_cast<Int>(number.unsigned_value);
                return true;
            case JsonNumber::Form::Negative:
                if (number.signed_value < static_cast<std::int64_t>(std::numeric_limits<Int>::min()))
                    return source.fail(ReadErrorKind::InvalidValue,
                                       invalid_value_message(describe_signed(number.signed_value), name));
                if constexpr (builds) *out = static_cast<Int>(number.signed_value);
                return true;
            case JsonNumber::Form::Huge:
                return source.fail(
                    ReadErrorKind::InvalidValue,
                    invalid_value_message("integer `" + std::string(number.literal) + "`", name));
            case JsonNumber::Form::Float:
                break;
        }
        return source.fail(ReadErrorKind::InvalidType,
                           invalid_type_message(describe_float(number.float_value), name));
    }

    template <class Source>
    static bool value(Source& source, bool* out) {
        if (source.peek() != JsonKind::Bool) return fail_invalid_type(source, "a boolean");
        bool read = false;
        if (!source.read_bool(read)) return false;
        if constexpr (builds) *out = read;
        return true;
    }

    template <class Source>
    static bool value(Source& source, std::string* out) {
        if (source.peek() != JsonKind::String) return fail_invalid_type(source, "a string");
        std::string_view text;
        if (!source.read_string(text)) return false;
        if constexpr (builds) out->assign(text);
        return true;
    }

    // Any JSON value; null stands for absent.
    template <class Source>
    static bool value(Source& source, Json* out) {
        if constexpr (builds)
            return source.read_any(*out);
        else
            return source.skip_value();
    }

    // Any JSON value, kept as the writer's text of it; null stands for absent.
    template <class Source>
    static bool value(Source& source, WrittenJson* out) {
        if constexpr (builds) {
            Json read;
            if (!source.read_any(read)) return false;
            *out = WrittenJson(read);
            return true;
        } else {
            return source.skip_value();
        }
    }

    template <class Source, OptionalLike Optional>
    static bool value(Source& source, Optional* out) {
        if (source.peek() == JsonKind::Null) {
            if constexpr (builds) out->reset();
            return source.read_null();
        }
        if constexpr (builds) {
            typename Optional::value_type read{};
            if (!member(source, &read)) return false;
            *out = std::move(read);
            return true;
        } else {
            return member(source, static_cast<typename Optional::value_type*>(nullptr));
        }
    }

    template <class Source, class T>
    static bool value(Source& source, std::vector<T>* out) {
        if (source.peek() != JsonKind::Array) return fail_invalid_type(source, "a sequence");
        if (!source.begin_array()) return false;
        if constexpr (builds) out->clear();
        for (;;) {
            bool more = false;
            if (!source.next_element(more)) return false;
            if (!more) return true;
            T* element = nullptr;
            if constexpr (builds) element = &out->emplace_back();
            if (!member(source, element)) return false;
        }
    }

    // A unit-only enumeration: its name as a string, or an object whose single member is the name with null.
    template <class Source, DeclaredEnum Enum>
    static bool value(Source& source, Enum* out) {
        Enum scratch{};
        Enum& read = [&]() -> Enum& {
            if constexpr (builds)
                return *out;
            else
                return scratch;
        }();
        const JsonKind kind = source.peek();
        if (kind == JsonKind::String) {
            std::string_view name;
            return source.read_string(name) && match_variant(source, name, read);
        }
        if constexpr (!builds) {
            return false;
        } else if constexpr (Source::is_text) {
            if (kind != JsonKind::Object) {
                if (kind == JsonKind::Invalid) return false;
                return source.fail(ReadErrorKind::Syntax, "expected value");
            }
            bool more = false;
            std::string_view name;
            if (!source.begin_object() || !source.next_key(more, name)) return false;
            if (!more) return source.fail(ReadErrorKind::Syntax, "expected value");
            if (!match_variant(source, std::string(name), read)) return false;
            if (source.peek() != JsonKind::Null) return fail_invalid_type(source, "unit");
            if (!source.read_null() || !source.next_key(more, name)) return false;
            if (more) return source.fail(ReadErrorKind::Syntax, "expected value");
            return true;
        } else {
            if (kind != JsonKind::Object) return fail_invalid_type(source, "string or map");
            const Json& object = source.current();
            if (object.size() != 1)
                return source.fail(ReadErrorKind::InvalidValue,
                                   invalid_value_message("map", "map with a single key"));
            auto entry = object.cbegin();
            if (!match_variant(source, entry.key(), read)) return false;
            if (!entry->is_null())
                return source.fail(ReadErrorKind::InvalidType,
                                   invalid_type_message(describe_json(*entry), "unit"));
            return true;
        }
    }

    template <class Source, class Record, std::size_t... I>
    static bool field_at(Source& source, Record* out, std::size_t index, std::index_sequence<I...>) {
        bool ok = false;
        ((index == I ? (ok = member(source, field_pointer<Record, I>(out)), true) : false) || ...);
        return ok;
    }

    template <class Record, std::size_t I>
    static detail::FieldType<Record, I>* field_pointer(Record* out) {
        if constexpr (builds)
            return &(out->*(std::get<I>(RecordTraits<Record>::fields).member));
        else
            return nullptr;
    }

    template <class Source, DeclaredRecord Record>
    static bool value(Source& source, Record* out) {
        using Traits = RecordTraits<Record>;
        constexpr std::size_t count = detail::field_count<Record>;
        static_assert(count <= 32, "presence is tracked in 32 bits");
        constexpr auto sequence = std::make_index_sequence<count>{};
        if constexpr (builds) *out = Record{};

        const JsonKind kind = source.peek();
        if (kind == JsonKind::Object) {
            if (!source.begin_object()) return false;
            std::uint32_t seen = 0;
            std::size_t next_guess = 0;
            for (;;) {
                bool more = false;
                std::string_view key;
                if (!source.next_key(more, key)) return false;
                if (!more) break;
                const int index = key.empty() ? -1 : detail::find_field<Record>(key, next_guess);
                if (index < 0) {
                    if constexpr (!builds) return false;
                    if (!source.skip_value()) return false;
                    continue;
                }
                const std::uint32_t bit = 1u << index;
                if (seen & bit)
                    return source.fail(ReadErrorKind::DuplicateField, duplicate_field_message(key));
                seen |= bit;
                next_guess =
                    static_cast<std::size_t>(index) + 1 == count ? 0 : static_cast<std::size_t>(index) + 1;
                if (!field_at(source, out, static_cast<std::size_t>(index), sequence)) return false;
            }
            for (std::size_t i = 0; i < count; ++i) {
                if (detail::absences<Record>[i] == Absence::Required && !(seen & (1u << i)))
                    return source.fail(ReadErrorKind::MissingField,
                                       missing_field_message(detail::keys<Record>[i]));
            }
            return true;
        }
        if (kind == JsonKind::Array && Traits::array_form && builds) {
            constexpr std::size_t length = detail::array_length<Record>();
            if (!source.begin_array()) return false;
            for (std::size_t i = 0; i < length; ++i) {
                bool more = false;
                if (!source.next_element(more)) return false;
                if (!more) {
                    // Trailing members that take a default may be left off the array.
                    if (detail::all_defaulted_from<Record>(i)) return true;
                    return source.fail(ReadErrorKind::InvalidLength,
                                       invalid_length_message(i, Traits::arity));
                }
                if (!field_at(source, out, i, sequence)) return false;
            }
            return source.end_fixed_array(length);
        }
        return fail_invalid_type(source, Traits::expected);
    }
};

template <class Source, class T>
bool read_value(Source& source, T& out) {
    return Walker<Walk::Read>::value(source, &out);
}

// Whether `text` is exactly one value of T in the form our writer gives it (Walk::Check), so that it can be
// passed on in place of what reading and writing it would make.
template <class T>
bool reads_as_written(std::string_view text) {
    JsonTextSource source(text);
    return Walker<Walk::Check>::value(source, static_cast<T*>(nullptr)) && source.finish();
}

template <class T>
std::expected<T, ReadError> read_from_text(std::string_view text) {
    JsonTextSource source(text);
    T out{};
    if (!read_value(source, out) || !source.finish()) return std::unexpected(source.take_error());
    return out;
}

template <class T>
std::expected<T, ReadError> read_from_value(const Json& value) {
    JsonValueSource source(value);
    T out{};
    if (!read_value(source, out)) return std::unexpected(source.take_error());
    return out;
}

}  // namespace pelliquart
