/*
 * Tests reading keep-awake configurations from parsed JSON values and from text, and writing the
 * status record. For each accepted input, the duration is written back in a fixed member order and
 * must match the expected text, and the value and text readers must produce equal configurations.
 * For each refused input, the error message must begin with the expected wording.
 */
#include "model/keep_awake_records.h"

#include <gtest/gtest.h>

#include <string>

#include "model/json_read.h"
#include "model/json_write.h"

namespace pelliquart {
namespace {

// Builds a full config whose duration member is the given text. rest is spliced in just before the
// closing brace, so it must begin with a comma.
std::string config_with(std::string_view duration, std::string_view rest = "") {
    std::string text =
        R"({"duration":)" + std::string(duration) +
        R"(,"useMouseMovement":true,"useCaffeinate":false,"movementIntervalSecs":60,"movementDistancePx":5)";
    return text + std::string(rest) + "}";
}

TEST(KeepAwakeConfigReader, AcceptsAndRefuses) {
    struct Case {
        const char* name;
        std::string input;
        bool ok;
        std::string expected;  // the duration written back when ok, else the message
    };
    const std::string base = config_with(R"({"type":"minutes","value":30})");
    // Replaces the first occurrence of from in the base text. from must be present: a failed find
    // passes npos to replace, which throws std::out_of_range.
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = base;
        return text.replace(text.find(from), from.size(), to);
    };
    // The cases show which ranges are checked. movementDistancePx must fit 0 to 255, and
    // movementIntervalSecs must be a non-negative integer. Schedule hours are taken as given, so
    // an hour of 30 is accepted.
    const Case cases[] = {
        {"minutes", base, true, R"({"type":"minutes","value":30})"},
        {"hours, value first", config_with(R"({"value":2,"type":"hours"})"), true,
         R"({"type":"hours","value":2})"},
        {"until stopped", config_with(R"({"type":"untilStopped"})"), true, R"({"type":"untilStopped"})"},
        {"until stopped, null value", config_with(R"({"type":"untilStopped","value":null})"), true,
         R"({"type":"untilStopped"})"},
        {"schedule with an hour of 30",
         config_with(
             R"({"type":"schedule","value":{"end_minute":30,"start_hour":30,"start_minute":0,"end_hour":17}})"),
         true,
         R"({"type":"schedule","value":{"start_hour":30,"start_minute":0,"end_hour":17,"end_minute":30}})"},
        {"extra keys skipped", config_with(R"({"type":"minutes","value":30,"x":[1]})", R"(,"foo":1)"), true,
         R"({"type":"minutes","value":30})"},
        {"distance 255", replaced("\"movementDistancePx\":5", "\"movementDistancePx\":255"), true,
         R"({"type":"minutes","value":30})"},
        {"distance 0 and interval 0",
         replaced("\"movementIntervalSecs\":60,\"movementDistancePx\":5",
                  "\"movementIntervalSecs\":0,\"movementDistancePx\":0"),
         true, R"({"type":"minutes","value":30})"},
        {"distance 256", replaced("\"movementDistancePx\":5", "\"movementDistancePx\":256"), false,
         "invalid value: integer `256`, expected u8"},
        {"distance -1", replaced("\"movementDistancePx\":5", "\"movementDistancePx\":-1"), false,
         "invalid value: integer `-1`, expected u8"},
        {"interval 1.5", replaced("\"movementIntervalSecs\":60", "\"movementIntervalSecs\":1.5"), false,
         "invalid type: floating point `1.5`, expected u64"},
        {"interval -1", replaced("\"movementIntervalSecs\":60", "\"movementIntervalSecs\":-1"), false,
         "invalid value: integer `-1`, expected u64"},
        {"caffeinate 1", replaced("\"useCaffeinate\":false", "\"useCaffeinate\":1"), false,
         "invalid type: integer `1`, expected a boolean"},
        {"missing keys name the first", R"({"useCaffeinate":true})", false, "missing field `duration`"},
        {"minutes without value", config_with(R"({"type":"minutes"})"), false, "missing field `value`"},
        {"unknown tag", config_with(R"({"type":"days","value":1})"), false,
         "unknown variant `days`, expected one of `minutes`, `hours`, `untilStopped`, `schedule`"},
        {"no tag", config_with(R"({"value":30})"), false, "missing field `type`"},
        {"until stopped with 0", config_with(R"({"type":"untilStopped","value":0})"), false,
         "invalid type: integer `0`, expected unit"},
        {"schedule as an array", config_with(R"({"type":"schedule","value":[9,0,17,30]})"), false,
         "invalid type: sequence"},
        {"schedule without end_minute",
         config_with(R"({"type":"schedule","value":{"start_hour":9,"start_minute":0,"end_hour":17}})"), false,
         "missing field `end_minute`"},
        {"duration not an object", config_with("5"), false, "invalid type: integer `5`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = keep_awake_config_from_value(Json::parse(c.input));
        if (c.ok) {
            ASSERT_TRUE(config.has_value()) << config.error().message;
            // Writing puts type before value, and the schedule members in the order start_hour,
            // start_minute, end_hour, end_minute, whatever order the input used.
            EXPECT_EQ(write_json_text(config->duration), c.expected);
            // Both sides pass through write_json, which sorts keys, so only the content of the
            // value form is compared, not its member order.
            EXPECT_EQ(write_json(to_json_value(config->duration)), write_json(Json::parse(c.expected)));
            // The text reader must reach the same configuration as parsing into a value and
            // reading that.
            const auto from_text = read_from_text<KeepAwakeConfig>(c.input);
            ASSERT_TRUE(from_text.has_value()) << from_text.error().message;
            EXPECT_EQ(*from_text, *config);
            continue;
        }
        ASSERT_FALSE(config.has_value());
        // Only the start of the message is compared, so a message that goes on with further detail
        // still matches.
        EXPECT_EQ(config.error().message.substr(0, c.expected.size()), c.expected) << config.error().message;
    }
}

TEST(KeepAwakeStatusWriter, WritesEveryMemberInOrder) {
    KeepAwakeStatus status;
    // A default status writes all five members, with null for those that are not set.
    EXPECT_EQ(
        write_keep_awake_status_json(status),
        R"({"active":false,"startedAt":null,"duration":null,"movementsCount":0,"nextMovementSecs":null})");
    status.active = true;
    status.started_at = "2026-12-14T09:00:00.5+00:00";
    // A default-constructed duration is written as untilStopped, with no value member.
    status.duration = KeepAwakeDuration{};
    status.movements_count = 7;
    status.next_movement_secs = 3;
    EXPECT_EQ(
        write_keep_awake_status_json(status),
        R"({"active":true,"startedAt":"2026-12-14T09:00:00.5+00:00","duration":{"type":"untilStopped"},)"
        R"("movementsCount":7,"nextMovementSecs":null})");
}

}  // namespace
}  // namespace pelliquart
