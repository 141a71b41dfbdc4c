// How a record declares its JSON form: one entry per member, in declaration order, naming its key and what an
// absent value means. The generic reader and writer (json_read.h, json_write.h) work from these declarations.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>

namespace pelliquart {

enum class Absence {
    Required,   // must be present when read; never absent
    WriteNull,  // optional; written as null when absent
    LeaveOut,   // optional; left out when absent
    Defaulted,  // may be missing when read and then keeps its default; never absent, so always written
};

template <class Record, class Member>
struct Field {
    std::string_view key;
    Member Record::*member;
    Absence absence;
};

template <class Record, class Member>
constexpr Field<Record, Member> required(std::string_view key, Member Record::*member) {
    return {key, member, Absence::Required};
}
template <class Record, class Member>
constexpr Field<Record, Member> optional_null(std::string_view key, Member Record::*member) {
    return {key, member, Absence::WriteNull};
}
// A member that a missing key leaves at the record's default value. Null is not missing: the member's own
// reader refuses it (a defaulted member is never an std::optional).
template <class Record, class Member>
constexpr Field<Record, Member> defaulted(std::string_view key, Member Record::*member) {
    return {key, member, Absence::Defaulted};
}
template <class Record, class Member>
constexpr Field<Record, Member> optional_left_out(std::string_view key, Member Record::*member) {
    return {key, member, Absence::LeaveOut};
}

// Specialised per record:
//   static constexpr std::string_view expected = "struct MacroEvent";
//   static constexpr std::string_view arity = "struct MacroEvent with 11 elements";
//   static constexpr bool array_form = true;   // also readable as an array of its fields
//   static constexpr auto fields = std::make_tuple(required("time", &MacroEvent::time), ...);
template <class Record>
struct RecordTraits;

// Specialised per unit-only enumeration: static constexpr std::array<std::string_view, N> names (in member
// order).
template <class Enum>
struct EnumTraits;

template <class T>
concept DeclaredRecord = requires {
    RecordTraits<T>::fields;
};

template <class T>
concept DeclaredEnum = requires {
    EnumTraits<T>::names;
};

// The member whose name is exactly `name`, if any.
template <DeclaredEnum Enum>
std::optional<Enum> match_enum_name(std::string_view name) {
    const auto& names = EnumTraits<Enum>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

}  // namespace pelliquart
