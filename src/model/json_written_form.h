// Recognises text that is already exactly what the record writer (json_write.h) writes for the value that the
// record reader (json_read.h) reads from it: compact, members in declared order, absent members written or
// left out as declared, numbers and strings in the writer's own spelling. Such text can be passed on as it is
// instead of being read into records and written again. One pass, no allocation; it never accepts text that
// the reader refuses. It may turn down text that would read and write back the same (a string with escapes,
// for one): the caller then reads and writes as before.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/boxed_optional.h"
#include "model/json.h"
#include "model/json_writer.h"
#include "model/record_fields.h"

namespace pelliquart {

namespace written_form {

class Cursor {
  public:
    explicit Cursor(std::string_view text) : cursor_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() const { return cursor_ == end_; }
    bool next_is(char c) const { return cursor_ < end_ && *cursor_ == c; }
    bool take(char c) {
        if (!next_is(c)) return false;
        ++cursor_;
        return true;
    }
    bool take(std::string_view word) {
        if (static_cast<std::size_t>(end_ - cursor_) < word.size() ||
            std::memcmp(cursor_, word.data(), word.size()) != 0)
            return false;
        cursor_ += word.size();
        return true;
    }
    bool next_is(std::string_view word) const {
        return static_cast<std::size_t>(end_ - cursor_) >= word.size() &&
               std::memcmp(cursor_, word.data(), word.size()) == 0;
    }

    // A string the writer writes unchanged: no escape and no control character inside.
    bool string(std::string_view& out) {
        if (!take('"')) return false;
        const char* start = cursor_;
        for (const char* c = start; c < end_; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (byte == '"') {
                out = std::string_view(start, static_cast<std::size_t>(c - start));
                cursor_ = c + 1;
                return true;
            }
            if (byte == '\\' || byte < 0x20) return false;
        }
        return false;
    }

    // The extent of a number literal in JSON's grammar; `has_fraction_or_exponent` tells a float's spelling.
    bool number_literal(std::string_view& out, bool& has_fraction_or_exponent) {
        const char* start = cursor_;
        const char* c = cursor_;
        if (c < end_ && *c == '-') ++c;
        if (c == end_) return false;
        if (*c == '0') {
            ++c;
        } else if (*c >= '1' && *c <= '9') {
            while (c < end_ && *c >= '0' && *c <= '9')
                ++c;
        } else {
            return false;
        }
        has_fraction_or_exponent = false;
        if (c < end_ && *c == '.') {
            has_fraction_or_exponent = true;
            ++c;
            if (c == end_ || *c < '0' || *c > '9') return false;
            while (c < end_ && *c >= '0' && *c <= '9')
                ++c;
        }
        if (c < end_ && (*c == 'e' || *c == 'E')) {
            has_fraction_or_exponent = true;
            ++c;
            if (c < end_ && (*c == '+' || *c == '-')) ++c;
            if (c == end_ || *c < '0' || *c > '9') return false;
            while (c < end_ && *c >= '0' && *c <= '9')
                ++c;
        }
        out = std::string_view(start, static_cast<std::size_t>(c - start));
        cursor_ = c;
        return true;
    }

    // A float as the writer spells the double that the literal reads as.
    bool float_number() {
        std::string_view literal;
        bool float_form = false;
        if (!number_literal(literal, float_form) || !float_form) return false;
        double value = 0;
        const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
        if (error != std::errc() || end != literal.data() + literal.size()) return false;
        scratch_.clear();
        append_json_float(scratch_, value);
        return scratch_ == literal;
    }

    // An integer as the writer spells it: no sign on zero, no leading zero, within the type's range.
    template <class Int>
    bool integer() {
        std::string_view literal;
        bool float_form = false;
        if (!number_literal(literal, float_form) || float_form) return false;
        if (literal == "-0") return false;
        if constexpr (!std::is_signed_v<Int>) {
            if (literal.front() == '-') return false;
        }
        Int value{};
        const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
        return error == std::errc() && end == literal.data() + literal.size();
    }

    // A free-form value: objects with their keys in strictly ascending byte order (as the value keeps them),
    // integers that fit 64 bits, floats in the writer's spelling.
    bool any(int depth) {
        if (depth > max_depth) return false;
        if (cursor_ == end_) return false;
        switch (*cursor_) {
            case 'n':
                return take("null");
            case 't':
                return take("true");
            case 'f':
                return take("false");
            case '"': {
                std::string_view text;
                return string(text);
            }
            case '[':
                ++cursor_;
                if (take(']')) return true;
                do {
                    if (!any(depth + 1)) return false;
                } while (take(','));
                return take(']');
            case '{': {
                ++cursor_;
                if (take('}')) return true;
                std::string_view previous;
                bool first = true;
                do {
                    std::string_view key;
                    if (!string(key) || (!first && !(previous < key)) || !take(':') || !any(depth + 1))
                        return false;
                    previous = key;
                    first = false;
                } while (take(','));
                return take('}');
            }
            default: {
                const char* start = cursor_;
                std::string_view literal;
                bool float_form = false;
                if (!number_literal(literal, float_form)) return false;
                if (float_form) {
                    cursor_ = start;
                    return float_number();
                }
                cursor_ = start;
                return literal.front() == '-' ? integer<std::int64_t>() : integer<std::uint64_t>();
            }
        }
    }

    // Well inside the reader's own nesting limit, counting the records around a free-form value.
    static constexpr int max_depth = max_json_depth - 16;

  private:
    const char* cursor_;
    const char* end_;
    std::string scratch_;
};

// Only the type of a value matters here; a default value of it stands for it.
template <class T>
const T& shape_of() {
    static const T shape{};
    return shape;
}

template <DeclaredRecord Record>
bool value(Cursor& cursor, const Record&, int depth);

inline bool value(Cursor& cursor, const double&, int) {
    return cursor.float_number();
}
inline bool value(Cursor& cursor, const bool&, int) {
    return cursor.take("true") || cursor.take("false");
}
inline bool value(Cursor& cursor, const std::string&, int) {
    std::string_view text;
    return cursor.string(text);
}
// Null is the absent free-form value; members left out when absent turn it down before they get here.
inline bool value(Cursor& cursor, const Json&, int depth) {
    return cursor.any(depth);
}

template <class Int>
requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) bool value(Cursor& cursor, const Int&, int) {
    return cursor.integer<Int>();
}

template <DeclaredEnum Enum>
bool value(Cursor& cursor, const Enum&, int) {
    std::string_view name;
    return cursor.string(name) && match_enum_name<Enum>(name).has_value();
}

template <OptionalLike Optional>
bool value(Cursor& cursor, const Optional&, int depth) {
    if (cursor.take("null")) return true;
    return value(cursor, shape_of<typename Optional::value_type>(), depth);
}

template <class T>
bool value(Cursor& cursor, const std::vector<T>&, int depth) {
    if (depth > Cursor::max_depth || !cursor.take('[')) return false;
    if (cursor.take(']')) return true;
    do {
        if (!value(cursor, shape_of<T>(), depth + 1)) return false;
    } while (cursor.take(','));
    return cursor.take(']');
}

// `,"key":` of one member, spelled out at compile time; the first member goes without the comma.
template <class Record, std::size_t I>
struct SeparatedKey {
    static constexpr std::string_view key = std::get<I>(RecordTraits<Record>::fields).key;
    static constexpr auto text = [] {
        std::array<char, key.size() + 4> out{};
        out[0] = ',';
        out[1] = '"';
        for (std::size_t i = 0; i < key.size(); ++i)
            out[i + 2] = key[i];
        out[key.size() + 2] = '"';
        out[key.size() + 3] = ':';
        return out;
    }();
    static constexpr std::string_view view{text.data(), text.size()};
};

template <class Record, std::size_t I>
bool member(Cursor& cursor, bool& first, int depth) {
    constexpr auto& field = std::get<I>(RecordTraits<Record>::fields);
    using Member = std::remove_cvref_t<decltype(std::declval<const Record&>().*(field.member))>;
    constexpr bool may_be_absent = is_optional_like<Member> || std::is_same_v<Member, Json>;
    constexpr bool left_out_when_absent = may_be_absent && field.absence == Absence::LeaveOut;
    const std::string_view prefix =
        first ? SeparatedKey<Record, I>::view.substr(1) : SeparatedKey<Record, I>::view;
    if (!cursor.take(prefix)) return left_out_when_absent;
    first = false;
    if (left_out_when_absent && cursor.next_is("null")) return false;
    return value(cursor, shape_of<Member>(), depth);
}

template <class Record, std::size_t... I>
bool members(Cursor& cursor, int depth, std::index_sequence<I...>) {
    bool first = true;
    return (member<Record, I>(cursor, first, depth) && ...);
}

template <DeclaredRecord Record>
bool value(Cursor& cursor, const Record&, int depth) {
    if (depth > Cursor::max_depth || !cursor.take('{')) return false;
    constexpr std::size_t count =
        std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<Record>::fields)>>;
    if (!members<Record>(cursor, depth + 1, std::make_index_sequence<count>{})) return false;
    return cursor.take('}');
}

}  // namespace written_form

// Whether `text` is exactly what the writer writes for the value of type T that the reader reads from it.
template <class T>
bool is_written_form(std::string_view text) {
    written_form::Cursor cursor(text);
    return written_form::value(cursor, written_form::shape_of<T>(), 0) && cursor.at_end();
}

}  // namespace pelliquart
