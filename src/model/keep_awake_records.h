// The keep-awake request a page sends, its duration, and the status the manager answers.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "model/json_text_source.h"
#include "model/json_value_source.h"
#include "model/json_writer.h"
#include "model/read_error.h"
#include "model/record_fields.h"

namespace pelliquart {

enum class KeepAwakeDurationKind { Minutes, Hours, UntilStopped, Schedule };

template <>
struct EnumTraits<KeepAwakeDurationKind> {
    // Names pair with the enumerators by position, so reordering one list without the other
    // changes which name is read and written for a kind.
    static constexpr std::array<std::string_view, 4> names = {"minutes", "hours", "untilStopped", "schedule"};
};

// A daily window. The numbers carry no range check: an hour of 30 is a valid record.
struct KeepAwakeSchedule {
    std::uint8_t start_hour = 0;
    std::uint8_t start_minute = 0;
    std::uint8_t end_hour = 0;
    std::uint8_t end_minute = 0;

    bool operator==(const KeepAwakeSchedule&) const = default;
};

template <>
struct RecordTraits<KeepAwakeSchedule> {
    // These strings describe the schedule as the content of the duration's schedule variant.
    static constexpr std::string_view expected = "struct variant KeepAwakeDuration::schedule";
    static constexpr std::string_view arity = "struct variant KeepAwakeDuration::schedule with 4 elements";
    static constexpr bool array_form = false;
    // All four members are required, so a window missing any of them fails to read.
    static constexpr auto fields = std::make_tuple(required("start_hour", &KeepAwakeSchedule::start_hour),
                                                   required("start_minute", &KeepAwakeSchedule::start_minute),
                                                   required("end_hour", &KeepAwakeSchedule::end_hour),
                                                   required("end_minute", &KeepAwakeSchedule::end_minute));
};

// Tagged by "type", with its content under "value": minutes and hours carry a count, a schedule its window.
struct KeepAwakeDuration {
    // The default is the one kind that carries no content.
    KeepAwakeDurationKind kind = KeepAwakeDurationKind::UntilStopped;
    // Read and written only for Minutes and Hours. The reader leaves it at zero for the other
    // kinds, and the writer ignores it for them.
    std::uint64_t amount = 0;    // minutes or hours
    // Read and written only for Schedule; the reader leaves it all zero for the other kinds.
    KeepAwakeSchedule schedule;  // schedule only

    // Equality compares amount and schedule even for kinds that do not use them. Because reading
    // zeroes those members, two reads of the same text compare equal.
    bool operator==(const KeepAwakeDuration&) const = default;
};

// The duration has no RecordTraits, so these overloads are what the config and status records
// reach for their duration member.
bool read_value(JsonTextSource& source, KeepAwakeDuration& out);
bool read_value(JsonValueSource& source, KeepAwakeDuration& out);
void write_value(JsonWriter& writer, const KeepAwakeDuration& duration);
Json to_json_value(const KeepAwakeDuration& duration);

struct KeepAwakeConfig {
    KeepAwakeDuration duration;
    bool use_mouse_movement = false;
    bool use_caffeinate = false;
    std::uint64_t movement_interval_secs = 0;
    // A std::uint8_t, so the distance ranges from 0 to 255 pixels.
    std::uint8_t movement_distance_px = 0;

    bool operator==(const KeepAwakeConfig&) const = default;
};

template <>
struct RecordTraits<KeepAwakeConfig> {
    static constexpr std::string_view expected = "struct KeepAwakeConfig";
    static constexpr std::string_view arity = "struct KeepAwakeConfig with 5 elements";
    static constexpr bool array_form = true;
    // Every member is required: a config missing any of the five fails to read.
    static constexpr auto fields =
        std::make_tuple(required("duration", &KeepAwakeConfig::duration),
                        required("useMouseMovement", &KeepAwakeConfig::use_mouse_movement),
                        required("useCaffeinate", &KeepAwakeConfig::use_caffeinate),
                        required("movementIntervalSecs", &KeepAwakeConfig::movement_interval_secs),
                        required("movementDistancePx", &KeepAwakeConfig::movement_distance_px));
};

struct KeepAwakeStatus {
    bool active = false;
    // Declared optional_null below, so an absent value is a named member rather than left out.
    std::optional<std::string> started_at;  // RFC 3339 in UTC
    std::optional<KeepAwakeDuration> duration;
    std::uint64_t movements_count = 0;
    std::optional<std::uint64_t> next_movement_secs;  // nothing computes it; always written as null

    bool operator==(const KeepAwakeStatus&) const = default;
};

template <>
struct RecordTraits<KeepAwakeStatus> {
    static constexpr std::string_view expected = "struct KeepAwakeStatus";
    static constexpr std::string_view arity = "struct KeepAwakeStatus with 5 elements";
    static constexpr bool array_form = true;
    // The three optional members use optional_null, while active and movementsCount must be
    // present.
    static constexpr auto fields =
        std::make_tuple(required("active", &KeepAwakeStatus::active),
                        optional_null("startedAt", &KeepAwakeStatus::started_at),
                        optional_null("duration", &KeepAwakeStatus::duration),
                        required("movementsCount", &KeepAwakeStatus::movements_count),
                        optional_null("nextMovementSecs", &KeepAwakeStatus::next_movement_secs));
};

std::expected<KeepAwakeConfig, ReadError> keep_awake_config_from_value(const Json& value);
// Writes the status as JSON text with nextMovementSecs cleared first, whatever value the caller
// set.
std::string write_keep_awake_status_json(const KeepAwakeStatus& status);

}  // namespace pelliquart
