/*
 * Tests the store commands end to end through the command registry. A CommandFixture dispatches
 * each command by name with JSON arguments and returns either the answer's JSON text or an error
 * string. The StoreCommands fixture points XDG_DATA_HOME at a fresh temporary directory for the
 * length of each test, so each test's database and recovery files start empty. The tests cover
 * exact state round trips, the order of concurrent saves, the command layer's error texts, that
 * refused saves store nothing, bounded log lines for huge arguments, opening the database at
 * startup, and which paths a recovery reveal may show.
 */
#include "store/store_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include "app/commands.h"
#include "model/app_state.h"
#include "model/json_read.h"
#include "support/command_fixture.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "support/virtual_clock.h"

namespace pelliquart {
namespace {

using testing::error;

// The store commands find the data directory through the process environment, as in the product.
class StoreCommands : public ::testing::Test {
  protected:
    // Members are built before this body runs, so the registry already exists when the variable is
    // set; the variable matters only when a command runs. The value 1 overwrites any value
    // inherited from the environment.
    StoreCommands() { ::setenv("XDG_DATA_HOME", directory_.path().c_str(), 1); }
    ~StoreCommands() override { ::unsetenv("XDG_DATA_HOME"); }

    testing::TemporaryDirectory directory_;
    // Declared after directory_, so it is built after the directory and destroyed before it.
    testing::CommandFixture fixture_{build_command_registry()};
};

// Wraps JSON text as a successful answer, to compare with what the fixture returns.
shell::Reply::Answer ok(std::string json) {
    return json;
}

// Builds a valid state with the given number of macros, all named name, with ids m0, m1 and so on,
// each holding one raw event. The macro count controls the size of the save, for example 200
// macros against 1.
std::string state_json(int macros, const std::string& name) {
    Json state = Json::parse(R"({"settings":{"runDuration":"07:00:00","interactionInterval":"00:30:00",
        "randomInteractions":false,"notificationsEnabled":true,"countdownSecs":5,"lastRunTimestamp":null,
        "nextRunTimestamp":17},"window":{"width":1200.0,"height":780.5,"x":0.0,"y":-20.0}})");
    state["macros"] = Json::array();
    for (int i = 0; i < macros; ++i) {
        state["macros"].push_back({{"id", "m" + std::to_string(i)},
                                   {"name", name},
                                   {"colorId", "c"},
                                   {"colorHex", "#123456"},
                                   {"iconId", "i"},
                                   {"active", true},
                                   {"order", i},
                                   {"rawEvents", Json::array({Json{{"time", 0.5},
                                                                   {"type", 1},
                                                                   {"x", 1.5},
                                                                   {"y", 2.0},
                                                                   {"clickType", "left"},
                                                                   {"keyCode", nullptr},
                                                                   {"flags", nullptr},
                                                                   {"clickCount", 1}}})}});
    }
    return state.dump();
}

TEST_F(StoreCommands, StateRoundTripIsByteExact) {
    // Written as load_app_state writes it: declared member order, compact, floats with their shortest form.
    const std::string state =
        R"({"macros":[{"id":"m1","name":"Ünïcode \"quoted\"\n","colorId":"c","colorHex":"#123456","iconId":"i",)"
        R"("active":true,"order":-3,"rawEvents":[{"time":0.1,"type":10,"x":null,"y":null,"clickType":null,)"
        R"("keyCode":36,"flags":{"shift":true},"scrollDx":-1.5e-7,"element":{"role":"AXButton","subrole":null,)"
        R"("title":"OK","identifier":null,"appBundleId":null,"path":null,"originalX":12.0,"originalY":1e300}}],)"
        R"("shortcut":"Alt+A"},{"id":"m2","name":"","colorId":"","colorHex":"","iconId":"","active":false,)"
        R"("order":9223372036854775807,"groupedEvents":[]}],"settings":{"runDuration":"01:02:03",)"
        R"("interactionInterval":"00:00:01","randomInteractions":false,"notificationsEnabled":false,)"
        R"("countdownSecs":18446744073709551615,"lastRunTimestamp":-9223372036854775808,"nextRunTimestamp":null},)"
        R"("window":{"width":1200.0,"height":780.5,"x":-0.25,"y":50.0}})";
    // A save answers JSON null. The load must return exactly the same bytes, including escapes in
    // names, extreme integers, the floats 1e300 and -1.5e-7, explicit nulls, and keys that one
    // macro has and another lacks, such as shortcut.
    ASSERT_EQ(fixture_.call("save_app_state", {{"state", Json::parse(state)}}), ok("null"));
    auto loaded = fixture_.call("load_app_state");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, state);
}

TEST_F(StoreCommands, SavesTakeEffectInArrivalOrder) {
    // A large save followed at once by a small one: the small one is the later state and must win.
    std::vector<std::future<shell::Reply::Answer>> answers;
    // Four rounds, each sending a 200-macro save followed by a 1-macro save. All eight are sent
    // before any answer is awaited.
    for (int round = 0; round < 4; ++round) {
        for (const auto& [macros, name] :
             {std::pair{200, std::string("older")}, std::pair{1, std::string("newer")}}) {
            // The promise is held by a shared_ptr because the callback must be copyable while a
            // promise can only be moved. The shared_ptr also keeps the promise alive until the
            // answer arrives.
            auto promise = std::make_shared<std::promise<shell::Reply::Answer>>();
            answers.push_back(promise->get_future());
            fixture_.shell().invoke(
                "save_app_state", {{"state", Json::parse(state_json(macros, name))}}, "main",
                [promise](shell::Reply::Answer answer) { promise->set_value(std::move(answer)); });
        }
    }
    for (auto& answer : answers) {
        // A 30-second limit per answer turns a lost reply into a failure instead of a hang.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(answer.get(), ok("null"));
    }
    auto loaded = fixture_.call("load_app_state");
    ASSERT_TRUE(loaded.has_value());
    // The last save sent held 1 macro. A count of 200 would mean an older save took effect after
    // it.
    EXPECT_EQ(read_from_text<AppStateRecord>(*loaded).value().macros.size(), 1u);
}

TEST_F(StoreCommands, AnswersOfTheCommandLayer) {
    struct Case {
        const char* command;
        const char* arguments;
        shell::Reply::Answer expected;
    };
    // The cases run in order against one database, so later cases depend on earlier ones. The
    // first-launch flag reads false, is set, then reads true; after reset_to_defaults it reads
    // false again. A date saved as "" then reads back as "". Some cases show value rules: a
    // macroCount of 2147483648 is refused by the argument reader while -5 is taken, and status is
    // matched case-sensitively.
    const Case cases[] = {
        {"save_app_state",
         R"({"state":{"macros":[{"id":"m","name":"n","colorId":"c","colorHex":"h","iconId":"i",
            "active":true,"order":1,"groupedEvents":[{"type":"bogus"}]}],"settings":{}}})",
         std::unexpected(std::string("placeholder"))},
        {"create_run_entry", R"({"id":"short","macroCount":1})", error("Invalid run ID format")},
        {"create_run_entry", R"({"id":"123e4567-e89b-12d3-a456-426614174000","macroCount":2147483648})",
         std::unexpected(std::string("placeholder"))},
        {"create_run_entry", R"({"id":"123e4567-e89b-12d3-a456-426614174000","macroCount":-5})", ok("null")},
        {"complete_run_entry", R"({"id":"123e4567-e89b-12d3-a456-426614174000","status":"Completed"})",
         error("Invalid status: Completed")},
        {"complete_run_entry", R"({"id":"123e4567-e89b-12d3-a456-426614174000","status":"stopped",
            "errorMessage":null})",
         ok("null")},
        {"complete_run_entry", R"({"id":"00000000-0000-0000-0000-000000000000","status":"error"})",
         error("Failed to find run entry: Query returned no rows")},
        {"complete_run_entry", R"({"id":"123e4567-e89b-12d3-a456-426614174000","status":"completed",
            "notPlayed":{"keys":-1}})",
         std::unexpected(std::string("placeholder"))},
        {"complete_run_entry", R"({"id":"123e4567-e89b-12d3-a456-426614174000","status":"completed",
            "notPlayed":{"clicks":1,"keys":5}})",
         ok("null")},
        {"get_run_history", R"({"limit":0})", ok("[]")},
        {"get_first_launch_completed", "{}", ok("false")},
        {"set_first_launch_completed", R"({"completed":"yes"})", std::unexpected(std::string("placeholder"))},
        {"set_first_launch_completed", R"({"completed":true})", ok("null")},
        {"get_first_launch_completed", "{}", ok("true")},
        {"get_last_modal_shown_date", "{}", ok("null")},
        {"set_last_modal_shown_date", R"({"date":""})", ok("null")},
        {"get_last_modal_shown_date", "{}", ok(R"("")")},
        {"get_last_update_check", "{}", ok("null")},
        {"set_last_update_check", "{}",
         error("command set_last_update_check missing required key timestamp")},
        {"set_last_update_check", R"({"timestamp":12})", std::unexpected(std::string("placeholder"))},
        {"set_last_update_check", R"({"timestamp":"not a time \"stamp\""})", ok("null")},
        {"get_last_update_check", "{}", ok(R"("not a time \"stamp\"")")},
        {"set_macro_shortcut", R"({"macroId":"nope","shortcut":""})",
         error("Shortcut cannot be empty string")},
        {"set_macro_shortcut", R"({"macroId":"nope"})", error("Macro with id nope not found")},
        {"is_shortcut_available", R"({"shortcut":"Alt+X","excludeMacroId":null})", ok("true")},
        {"get_macro_by_shortcut", R"({"shortcut":"Alt+X"})", ok("null")},
        {"save_scheduled_run", R"({"run":{"id":"s","title":"t","macroIds":[],"startTime":"10:00",
            "recurrence":"none","enabled":true,"createdAt":"c","updatedAt":"u"}})",
         error("At least one macro must be selected")},
        {"delete_scheduled_run", R"({"id":"s"})", ok("false")},
        {"load_scheduled_runs", "{}", ok("[]")},
        {"save_preferences", R"({"preferences":{"theme":"Dark"}})",
         error("Invalid theme: must be 'light', 'dark', or 'system'")},
        {"save_preferences", R"({"preferences":{"theme":"dark","showMiniPlayer":null}})",
         std::unexpected(std::string("placeholder"))},
        {"save_emergency_data", R"({"filename":"../escape","data":1})",
         error("Filename cannot contain path separators ('/' or '\\')")},
        {"save_emergency_data", R"({"filename":"crash-1"})",
         error("command save_emergency_data missing required key data")},
        {"save_emergency_data", R"({"filename":"crash-1","data":null})", ok("null")},
        {"load_emergency_data", R"({"filename":"crash-1"})", ok("null")},
        {"save_emergency_data", R"({"filename":"crash-1","data":{"b":1,"a":2}})", ok("null")},
        {"load_emergency_data", R"({"filename":"crash-1"})", ok(R"({"a":2,"b":1})")},
        {"cleanup_old_recovery_files", "{}", ok("0")},
        {"take_unsaved_recording", "{}", ok(R"({"record":null,"setAside":[],"unreadable":[]})")},
        // Only the names given to set-aside drafts reach a file.
        {"discard_set_aside_recording", R"({"file":"../pelliquart.db"})",
         error("No set-aside steps are named ../pelliquart.db")},
        {"restore_set_aside_recording", R"({"file":"unsaved-recording.json"})",
         error("No set-aside steps are named unsaved-recording.json")},
        {"discard_set_aside_recording", R"({"file":"unsaved-recording-20261216-134712.json"})", ok("null")},
        {"reset_to_defaults", "{}", ok("null")},
        {"get_first_launch_completed", "{}", ok("false")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
        auto answer = fixture_.call(c.command, Json::parse(c.arguments));
        // An expected error of "placeholder" selects the looser check below: the answer must be an
        // error, and only its prefix and the command name are compared.
        if (!c.expected && c.expected.error() == "placeholder") {
            // The command layer's argument error, which names the argument and the command.
            ASSERT_FALSE(answer.has_value());
            EXPECT_TRUE(answer.error().starts_with("invalid args `")) << answer.error();
            EXPECT_NE(answer.error().find(std::string("for command `") + c.command + "`"), std::string::npos);
            continue;
        }
        // Compares the whole answer: either the JSON text or the full error string.
        EXPECT_EQ(answer, c.expected);
    }
}

// A save refused for any part of its state, even after event lists that were taken whole, answers the
// reader's message and leaves the stored state as it was.
TEST_F(StoreCommands, RefusedSavesAnswerTheReadersTextAndStoreNothing) {
    // Stores a valid two-macro state first, so every refused save below has a known state to leave
    // untouched.
    const std::string saved = state_json(2, "kept");
    ASSERT_EQ(fixture_.call("save_app_state", {{"state", Json::parse(saved)}}), ok("null"));
    const auto before = fixture_.call("load_app_state");
    ASSERT_TRUE(before.has_value());
    struct Case {
        const char* change;
        const char* answer;
    };
    const Case cases[] = {
        {R"({"op":"add","path":"/macros/1/groupedEvents","value":[{"id":"g","type":"bogus","summary":"",
            "startTime":0,"endTime":0,"events":[],"eventIndices":[]}]})",
         "invalid args `state` for command `save_app_state`: unknown variant `bogus`, expected one of "
         "`keystroke_sequence`, `key_press`, `mouse_click`, `mouse_move`, `scroll`, `wait`, `other`, "
         "`loop_start`, `loop_end`, `pixel_wait`"},
        {R"({"op":"replace","path":"/macros/1/rawEvents/0/type","value":-1})",
         "invalid args `state` for command `save_app_state`: invalid value: integer `-1`, expected u32"},
        {R"({"op":"replace","path":"/macros/1/active","value":"yes"})",
         "invalid args `state` for command `save_app_state`: invalid type: string \"yes\", expected a "
         "boolean"},
        {R"({"op":"remove","path":"/settings/countdownSecs"})",
         "invalid args `state` for command `save_app_state`: missing field `countdownSecs`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case applies one JSON Patch operation that makes macro 1 invalid. It also renames
        // macro 0, a valid change that comes before the fault, so a save that stored part of the
        // state would show up in the next load.
        Json state = Json::parse(saved).patch(Json::array({Json::parse(c.change)}));
        state["macros"][0]["name"] = "changed";
        EXPECT_EQ(fixture_.call("save_app_state", {{"state", state}}), error(c.answer));
        // The load must equal the one taken before any refused save.
        EXPECT_EQ(fixture_.call("load_app_state"), before);
    }
}

TEST_F(StoreCommands, HugePageTextsGiveBoundedLogLinesAndAnswers) {
    const std::string huge(10'000'000, 'i');
    // A text longer than the limit is cut to its first 1024 bytes, followed by its total length.
    // The 10,000,000-byte argument therefore appears as 1024 'i' characters followed by "...
    // (10000000 bytes)".
    const std::string kept = std::string(1024, 'i') + "... (10000000 bytes)";
    const std::string run_id = "123e4567-e89b-12d3-a456-426614174000";
    struct Case {
        const char* command;
        Json arguments;
        std::optional<std::string> error;  // the answer's error text, when the answer is one
    };
    const Case cases[] = {
        {"set_macro_shortcut",
         {{"macroId", huge}, {"shortcut", nullptr}},
         "Macro with id " + kept + " not found"},
        {"set_macro_shortcut", {{"macroId", huge}, {"shortcut", "Alt+" + huge}}, "Shortcut too long"},
        {"complete_run_entry", {{"id", run_id}, {"status", huge}}, "Invalid status: " + kept},
        {"complete_run_entry",
         {{"id", huge}, {"status", "error"}},
         "Failed to find run entry: Query returned no rows"},
        {"save_emergency_data", {{"filename", huge}, {"data", 1}}, "Filename too long (max 100 characters)"},
        {"load_emergency_data", {{"filename", huge}}, "Filename too long (max 100 characters)"},
        {"delete_scheduled_run", {{"id", huge}}, std::nullopt},
        {"set_last_modal_shown_date", {{"date", huge}}, std::nullopt},
    };
    // A line holds a few bounded texts and its own words, nothing near the size of the argument.
    constexpr std::size_t line_bound = 4 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Collects the log lines written during this one call, so each case checks only its own
        // lines.
        testing::LogCapture log;
        const auto answer = fixture_.call(c.command, c.arguments);
        // Some cases must fail with a bounded message. Others must succeed even with the huge
        // argument.
        if (c.error) {
            EXPECT_EQ(answer, error(*c.error));
        } else {
            EXPECT_TRUE(answer.has_value()) << answer.error().substr(0, 200);
        }
        const auto messages = log.messages();
        for (const auto& message : messages)
            EXPECT_LE(message.size(), line_bound) << message.substr(0, 200);
    }
}

// Opening at startup registers a StartupDatabase in the app state and creates the database file
// under the app's folder in the data directory.
TEST_F(StoreCommands, StartupStepOpensTheDatabase) {
    ASSERT_TRUE(open_startup_database(fixture_.app()).has_value());
    EXPECT_NE(fixture_.app().state().get<StartupDatabase>(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(directory_.path() / "com.pelliquart.app" / "pelliquart.db"));

    ::setenv("XDG_DATA_HOME", (directory_.path() / "file").c_str(), 1);
    // A regular file now stands where the data directory should be, so creating the app folder
    // beneath it fails. The error starts with a fixed prefix followed by the system's reason.
    std::ofstream(directory_.path() / "file") << "not a directory";
    auto failed = open_startup_database(fixture_.app());
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("Failed to create app data directory: ")) << failed.error();
}

// Reveals go to a FakePlatform, which records each path it is asked to show.
TEST_F(StoreCommands, RevealsOnlyWhatTheRecoveryFolderHolds) {
    testing::VirtualClock clock;
    auto platform = std::make_shared<testing::FakePlatform>(clock);
    // Registering the fake platform in the app state makes reveal_recovery_file reach it instead
    // of a real platform.
    fixture_.app().state().manage<platform::Platform>(platform);
    const auto folder = directory_.path() / "com.pelliquart.app" / "recovery";
    std::filesystem::create_directories(folder);
    // Only this one file exists in the recovery folder. The other names in the cases are absent or
    // refused.
    std::ofstream(folder / "unsaved-recording-20261216-134712.unreadable") << "{";
    struct Case {
        std::string file;
        shell::Reply::Answer answer;
        std::vector<std::string> revealed;
    };
    // A file that exists is revealed by its own path, and a missing one by the folder. A name with
    // a path separator or a reserved name is refused before anything is revealed.
    const Case cases[] = {
        {"unsaved-recording-20261216-134712.unreadable",
         ok("null"),
         {(folder / "unsaved-recording-20261216-134712.unreadable").string()}},
        // Removed for its age since it was told of: the folder it was in.
        {"unsaved-recording-20251216-134712.unreadable", ok("null"), {folder.string()}},
        {"../pelliquart.db",
         error("Failed to show the recovery folder: Filename cannot contain path separators ('/' or '\\')"),
         {}},
        {"/etc/passwd",
         error("Failed to show the recovery folder: Filename cannot contain path separators ('/' or '\\')"),
         {}},
        {"..",
         error("Failed to show the recovery folder: Filename cannot be a reserved name ('.' or '..')"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Records how many paths were revealed before this case, so only the paths this call added
        // are compared.
        const auto before = platform->revealed_paths().size();
        EXPECT_EQ(fixture_.call("reveal_recovery_file", Json{{"file", c.file}}), c.answer);
        const auto revealed = platform->revealed_paths();
        // The list added by this call must match exactly, so an error case must add nothing.
        EXPECT_EQ(
            std::vector<std::string>(revealed.begin() + static_cast<std::ptrdiff_t>(before), revealed.end()),
            c.revealed);
    }
}

}  // namespace
}  // namespace pelliquart
