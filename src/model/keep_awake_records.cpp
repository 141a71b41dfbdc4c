/*
 * Reads, writes and converts the keep-awake duration by hand, as an object tagged by "type" with
 * its content under "value". The other keep-awake records go through the generic readers and
 * writers. One reading template serves both the text source and the value source. The "value"
 * member may come before "type", so it is first buffered as a Json value and read again through a
 * JsonValueSource once the tag is known; a failure there is copied back onto the outer source. The
 * status writer clears next_movement_secs on a copy before writing.
 */
#include "model/keep_awake_records.h"

#include "model/json_read.h"
#include "model/json_write.h"

namespace pelliquart {

namespace {

// Used as the expected description when the input at a duration is not an object.
constexpr std::string_view duration_expected = "adjacently tagged enum KeepAwakeDuration";

// Moves a failure of reading the buffered content onto the outer input, so that text keeps its position.
template <class Source>
bool pass_on(Source& source, JsonValueSource& inner) {
    ReadError error = inner.take_error();
    return source.fail(error.kind, std::move(error.message));
}

// The content may come before the tag, so it is taken as a value first and read once the tag is known.
template <class Source>
bool read_duration(Source& source, KeepAwakeDuration& out) {
    // Checking the kind before begin_object means a non-object fails with a message that names the
    // duration.
    if (source.peek() != JsonKind::Object) return fail_invalid_type(source, duration_expected);
    if (!source.begin_object()) return false;
    std::optional<KeepAwakeDurationKind> tag;
    bool has_content = false;
    Json content;
    // next_key reports more=false at the closing brace; members other than "type" and "value" are
    // skipped, not refused.
    for (;;) {
        bool more = false;
        std::string_view key;
        if (!source.next_key(more, key)) return false;
        if (!more) break;
        if (key == "type") {
            // A second "type" fails even if it names the same kind.
            if (tag) return source.fail(ReadErrorKind::DuplicateField, duplicate_field_message("type"));
            if (source.peek() != JsonKind::String) return fail_invalid_type(source, "variant identifier");
            std::string_view name;
            KeepAwakeDurationKind kind{};
            if (!source.read_string(name) || !match_variant(source, name, kind)) return false;
            tag = kind;
        } else if (key == "value") {
            if (has_content)
                return source.fail(ReadErrorKind::DuplicateField, duplicate_field_message("value"));
            // The flag is set before reading, and content stays null when "value" never appears.
            // This is how "untilStopped" without a value reaches the null check below.
            has_content = true;
            if (!source.read_any(content)) return false;
        } else if (!source.skip_value()) {
            return false;
        }
    }
    // The tag is checked only after the loop, because members may come in any order.
    if (!tag) return source.fail(ReadErrorKind::MissingField, missing_field_message("type"));

    // Resetting first means members that the kind does not use read as zero. For example,
    // {"type":"hours","value":3} gives kind Hours, amount 3 and an all-zero schedule.
    out = KeepAwakeDuration{};
    out.kind = *tag;
    JsonValueSource inner(content);
    switch (*tag) {
        case KeepAwakeDurationKind::UntilStopped:
            // Content is null both when "value" is absent and when it is written as null. Any
            // other content, such as 5, fails as an invalid type expecting "unit".
            if (content.is_null()) return true;
            return source.fail(ReadErrorKind::InvalidType,
                               invalid_type_message(describe_json(content), "unit"));
        case KeepAwakeDurationKind::Minutes:
        case KeepAwakeDurationKind::Hours:
            if (!has_content) return source.fail(ReadErrorKind::MissingField, missing_field_message("value"));
            // The buffered content is read as a std::uint64_t. On failure, pass_on moves the inner
            // error onto the outer source.
            return read_value(inner, out.amount) || pass_on(source, inner);
        case KeepAwakeDurationKind::Schedule:
            if (!has_content) return source.fail(ReadErrorKind::MissingField, missing_field_message("value"));
            return read_value(inner, out.schedule) || pass_on(source, inner);
    }
    // Reached only if the tag holds a value outside the four enumerators.
    return false;
}

}  // namespace

bool read_value(JsonTextSource& source, KeepAwakeDuration& out) {
    return read_duration(source, out);
}

bool read_value(JsonValueSource& source, KeepAwakeDuration& out) {
    return read_duration(source, out);
}

// Mirrors the reader: "type" is written first, and "value" only for kinds that carry content. An
// untilStopped duration is written without "value", which the reader accepts as null content.
void write_value(JsonWriter& writer, const KeepAwakeDuration& duration) {
    writer.begin_object();
    writer.key("type");
    write_value(writer, duration.kind);
    switch (duration.kind) {
        case KeepAwakeDurationKind::Minutes:
        case KeepAwakeDurationKind::Hours:
            writer.key("value");
            writer.number(duration.amount);
            break;
        case KeepAwakeDurationKind::Schedule:
            writer.key("value");
            write_value(writer, duration.schedule);
            break;
        case KeepAwakeDurationKind::UntilStopped:
            break;
    }
    writer.end_object();
}

// Builds the same shape as write_value, but as a Json object.
Json to_json_value(const KeepAwakeDuration& duration) {
    Json object = Json::object();
    object["type"] = to_json_value(duration.kind);
    if (duration.kind == KeepAwakeDurationKind::Minutes || duration.kind == KeepAwakeDurationKind::Hours)
        object["value"] = duration.amount;
    if (duration.kind == KeepAwakeDurationKind::Schedule) object["value"] = to_json_value(duration.schedule);
    return object;
}

std::expected<KeepAwakeConfig, ReadError> keep_awake_config_from_value(const Json& value) {
    return read_from_value<KeepAwakeConfig>(value);
}

std::string write_keep_awake_status_json(const KeepAwakeStatus& status) {
    // The copy leaves the caller's status untouched.
    KeepAwakeStatus written = status;
    written.next_movement_secs.reset();
    return write_json_text(written);
}

}  // namespace pelliquart
