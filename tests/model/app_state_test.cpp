/*
 * Reads whole saved states from parsed JSON with app_state_from_value and writes them back with
 * write_app_state_json, checking that object forms, array forms, null optionals and absent
 * optionals all come out as one canonical text. A second table checks that the first bad member
 * anywhere refuses the whole state with a set error kind and message. A third test checks that a
 * value nested far too deep is refused with a message rather than overflowing, and a fourth what
 * the default settings write as.
 */
#include "model/app_state.h"

#include <gtest/gtest.h>

#include <string>

#include "model/json_write.h"

namespace pelliquart {
namespace {

// Stored without the two timestamps; settings_written shows both added back as null.
constexpr const char* settings_text =
    R"({"runDuration":"01:00:00","interactionInterval":"00:05:00","randomInteractions":false,)"
    R"("notificationsEnabled":true,"countdownSecs":3})";

// extra goes in before the closing brace, so it must start with a comma, as in the cases below.
std::string macro_text(std::string_view extra = "") {
    return std::string(R"({"id":"m1","name":"Morning","colorId":"blue","colorHex":"#3366ff","iconId":"star",)"
                       R"("active":true,"order":-1)") +
           std::string(extra) + "}";
}

// window_member must also start with a comma; left empty, the state has no window member at all,
// which still writes as "window":null.
std::string state_text(std::string_view macros, std::string_view window_member = "") {
    return std::string(R"({"macros":[)") + std::string(macros) + R"(],"settings":)" + settings_text +
           std::string(window_member) + "}";
}

TEST(AppStateReader, ReadsAndWritesBack) {
    struct Case {
        const char* name;
        std::string input;
        const char* written;
    };
    const char* settings_written =
        R"("settings":{"runDuration":"01:00:00","interactionInterval":"00:05:00","randomInteractions":false,)"
        R"("notificationsEnabled":true,"countdownSecs":3,"lastRunTimestamp":null,"nextRunTimestamp":null})";
    const std::string macro_written =
        R"({"id":"m1","name":"Morning","colorId":"blue","colorHex":"#3366ff","iconId":"star","active":true,"order":-1})";
    const std::string no_window =
        std::string(R"({"macros":[)") + macro_written + "]," + settings_written + R"(,"window":null})";
    // Drops the closing brace of macro_written to append the lists and shortcut. The window's
    // whole numbers 1200, 780 and 0 are written back as 1200.0, 780.0 and 0.0.
    const std::string with_lists =
        std::string(R"({"macros":[)") + macro_written.substr(0, macro_written.size() - 1) +
        R"(,"rawEvents":[],"groupedEvents":[],"shortcut":"Ctrl+1"}],)" + settings_written +
        R"(,"window":{"width":1200.0,"height":780.0,"x":-5.5,"y":0.0}})";
    // Null lists and a null shortcut are left out of the written macro just as absent ones are.
    // The array form gives a macro as its seven required members then the three optionals, the
    // settings as seven values, and the state as macros, settings and window.
    const Case cases[] = {
        {"minimal macro, no window", state_text(macro_text()), no_window.c_str()},
        {"null optionals left out",
         state_text(macro_text(R"(,"rawEvents":null,"groupedEvents":null,"shortcut":null)"),
                    R"(,"window":null)"),
         no_window.c_str()},
        {"lists, shortcut and window",
         state_text(macro_text(R"(,"rawEvents":[],"groupedEvents":[],"shortcut":"Ctrl+1")"),
                    R"(,"window":{"width":1200,"height":780,"x":-5.5,"y":0})"),
         with_lists.c_str()},
        {"array forms",
         R"([[["m1","Morning","blue","#3366ff","star",true,-1,null,null,null]],)"
         R"(["01:00:00","00:05:00",false,true,3,null,null],null])",
         no_window.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Json::parse throws on text that is not JSON, so every input here must be well formed;
        // only the reader's own checks are under test.
        const auto state = app_state_from_value(Json::parse(c.input));
        ASSERT_TRUE(state.has_value()) << state.error().message;
        EXPECT_EQ(write_app_state_json(*state), c.written);
    }
}

TEST(AppStateReader, RefusesTheWholeStateOnTheFirstError) {
    struct Case {
        const char* name;
        std::string input;
        ReadErrorKind kind;
        const char* message;
    };
    const std::string bad_step = R"(,"groupedEvents":[{"id":"g","type":"jump","summary":"s","startTime":1,)"
                                 R"("endTime":2,"events":[],"eventIndices":[]}])";
    // The "Macros" case replaces the six characters after the opening brace and quote, so keys
    // match by exact case. An integer member refuses 1.0 as well as 1.5, and -1 for an unsigned
    // member is an invalid value rather than an invalid type. In the too-long case the empty
    // settings object is not what gets reported, and for the null name the type error comes before
    // the members that are missing.
    const Case cases[] = {
        {"missing macros and settings", "{}", ReadErrorKind::MissingField, "missing field `macros`"},
        {"key differs in case", state_text(macro_text()).replace(2, 6, "Macros"), ReadErrorKind::MissingField,
         "missing field `macros`"},
        {"order 1.5", state_text(macro_text()).replace(state_text(macro_text()).find("-1"), 2, "1.5"),
         ReadErrorKind::InvalidType, "invalid type: floating point `1.5`, expected i64"},
        {"order 1.0", state_text(macro_text()).replace(state_text(macro_text()).find("-1"), 2, "1.0"),
         ReadErrorKind::InvalidType, "invalid type: floating point `1.0`, expected i64"},
        {"negative countdown",
         state_text(macro_text()).replace(state_text(macro_text()).find(":3}"), 3, ":-1}"),
         ReadErrorKind::InvalidValue, "invalid value: integer `-1`, expected u64"},
        {"window without y", state_text(macro_text(), R"(,"window":{"width":1,"height":1,"x":1})"),
         ReadErrorKind::MissingField, "missing field `y`"},
        {"unknown step type in a later macro", state_text(macro_text() + "," + macro_text(bad_step)),
         ReadErrorKind::UnknownVariant, "unknown variant `jump`"},
        {"settings array too short", R"({"macros":[],"settings":["a","b",true,true,5]})",
         ReadErrorKind::InvalidLength, "invalid length 5, expected struct RunSettingsRecord with 7 elements"},
        {"macro array too long",
         R"({"macros":[["m","n","c","h","i",true,1,null,null,null,null]],"settings":{}})",
         ReadErrorKind::InvalidLength, "invalid length 11, expected fewer elements in array"},
        {"null name", state_text(R"({"id":"m","name":null})"), ReadErrorKind::InvalidType,
         "invalid type: null, expected a string"},
        {"state not a record", R"("state")", ReadErrorKind::InvalidType,
         "invalid type: string \"state\", expected struct AppStateRecord"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = app_state_from_value(Json::parse(c.input));
        ASSERT_FALSE(state.has_value());
        EXPECT_EQ(state.error().kind, c.kind) << state.error().message;
        // Only the start of each message is compared, so the reader may add more text after it.
        EXPECT_EQ(state.error().message.substr(0, std::string_view(c.message).size()), c.message)
            << state.error().message;
    }
}

TEST(AppStateReader, DeepValuesAreRefusedNotOverflowed) {
    Json deep = Json::array();
    for (int i = 0; i < 100000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    Json state = Json::parse(state_text(R"({"id":"m","name":"n","colorId":"c","colorHex":"h","iconId":"i",)"
                                        R"("active":true,"order":0,"rawEvents":[{"time":1,"type":1}]})"));
    // deep is put in after parsing, and flags takes free-form values such as nested arrays, so
    // neither the text parser nor a record type stops the descent; the refusal must come from
    // app_state_from_value itself.
    state["macros"][0]["rawEvents"][0]["flags"] = std::move(deep);
    const auto result = app_state_from_value(state);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "recursion limit exceeded");
}

// Both timestamps write as null, and the members come in the same order as inside a written state.
TEST(AppStateDefaults, DefaultRunSettings) {
    EXPECT_EQ(
        write_json_text(default_run_settings()),
        R"({"runDuration":"07:00:00","interactionInterval":"00:30:00","randomInteractions":true,)"
        R"("notificationsEnabled":true,"countdownSecs":5,"lastRunTimestamp":null,"nextRunTimestamp":null})");
}

}  // namespace
}  // namespace pelliquart
