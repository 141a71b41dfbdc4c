/*
 * Tests loading and saving the preferences JSON file in the data directory. When there is no file,
 * loading gives the defaults and logs that, without writing a file. Loading accepts an object, or
 * a positional array, with missing members taken from the defaults; read failures and parse
 * failures get different prefixes. Saving refuses themes other than three, writes a fixed pretty
 * form, leaves no preferences.tmp behind and writes through no symbolic link. Each test builds its
 * own StoreFixture so no file carries over.
 */
#include "store/preferences_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/json_write.h"
#include "store_fixture.h"

namespace pelliquart {
namespace {

using testing::StoreFixture;

// The exact bytes expected from saving the defaults: two-space indentation, members in declaration
// order and no trailing newline.
constexpr const char* kDefaultsFile = R"({
  "theme": "system",
  "enableElementDetection": true,
  "elementFindTimeout": 5,
  "fallbackToCoordinates": true,
  "smartActions": {
    "enabled": true,
    "windowControlOnStateMatch": "skip",
    "dockOnRunning": "focus",
    "dockOnFocused": "skip",
    "toggleOnStateMatch": "skip",
    "menuOnDisabled": "skip_warn"
  },
  "showRunNotifications": true,
  "notificationLeadMinutes": 2,
  "showScheduleWarning": true,
  "showMiniPlayer": true,
  "keystrokeGroupingThreshold": 0.5
})";

std::string file_text(const std::filesystem::path& path) {
    // Binary mode avoids newline translation. A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    // Parent folders are created because a fresh fixture may not have the data directory yet.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PreferencesFile, NoFileLoadsTheDefaultsWithoutCreatingOne) {
    StoreFixture store;
    std::vector<std::string> lines;
    auto loaded = load_preferences_file(
        store.environment(), [&lines](StoreLogLevel, std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, AppPreferences{});
    // The data directory is created even though no preferences file is written.
    EXPECT_TRUE(std::filesystem::is_directory(store.data_directory()));
    EXPECT_FALSE(std::filesystem::exists(store.data_directory() / kPreferencesFileName));
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading preferences from disk",
                                               "Preferences file not found, using defaults"}));
}

TEST(PreferencesFile, DefaultsAreWrittenInTheFileForm) {
    StoreFixture store;
    ASSERT_TRUE(save_preferences_file(store.environment(), AppPreferences{}, {}).has_value());
    EXPECT_EQ(file_text(store.data_directory() / kPreferencesFileName), kDefaultsFile);
    EXPECT_FALSE(std::filesystem::exists(store.data_directory() / "preferences.tmp"));
}

// Answers are the loaded record written back compactly, so defaults show wherever members were
// missing. Unknown members are ignored at any depth, a partial smartActions is filled in, and
// threshold 1 reads back as 1.0. The array form is positional, with ten members; eleven elements
// fail. theme is required, while null values, fractional or negative integers, duplicate keys and
// trailing text all fail.
TEST(PreferencesFile, FilesLoadByTheReadingRules) {
    struct Case {
        const char* name;
        const char* file;
        std::optional<std::string> expected_answer;  // compact answer; nothing: a parse failure
    };
    const Case cases[] = {
        {"theme only", R"({"theme":"dark"})",
         R"({"theme":"dark","enableElementDetection":true,"elementFindTimeout":5,"fallbackToCoordinates":true,)"
         R"("smartActions":{"enabled":true,"windowControlOnStateMatch":"skip","dockOnRunning":"focus",)"
         R"("dockOnFocused":"skip","toggleOnStateMatch":"skip","menuOnDisabled":"skip_warn"},)"
         R"("showRunNotifications":true,"notificationLeadMinutes":2,"showScheduleWarning":true,)"
         R"("showMiniPlayer":true,"keystrokeGroupingThreshold":0.5})"},
        {"other theme, extra member, partial smart actions, whole threshold",
         R"( {"theme":"blue","extra":[1,{"x":null}],"smartActions":{"enabled":false},"keystrokeGroupingThreshold":1,)"
         R"("elementFindTimeout":4294967295} )",
         R"({"theme":"blue","enableElementDetection":true,"elementFindTimeout":4294967295,)"
         R"("fallbackToCoordinates":true,"smartActions":{"enabled":false,"windowControlOnStateMatch":"skip",)"
         R"("dockOnRunning":"focus","dockOnFocused":"skip","toggleOnStateMatch":"skip",)"
         R"("menuOnDisabled":"skip_warn"},"showRunNotifications":true,"notificationLeadMinutes":2,)"
         R"("showScheduleWarning":true,"showMiniPlayer":true,"keystrokeGroupingThreshold":1.0})"},
        {"array form with trailing defaults", R"(["light", false])",
         R"({"theme":"light","enableElementDetection":false,"elementFindTimeout":5,"fallbackToCoordinates":true,)"
         R"("smartActions":{"enabled":true,"windowControlOnStateMatch":"skip","dockOnRunning":"focus",)"
         R"("dockOnFocused":"skip","toggleOnStateMatch":"skip","menuOnDisabled":"skip_warn"},)"
         R"("showRunNotifications":true,"notificationLeadMinutes":2,"showScheduleWarning":true,)"
         R"("showMiniPlayer":true,"keystrokeGroupingThreshold":0.5})"},
        {"no theme", R"({"showMiniPlayer":false})", std::nullopt},
        {"null member", R"({"theme":"dark","showMiniPlayer":null})", std::nullopt},
        {"null smart actions", R"({"theme":"dark","smartActions":null})", std::nullopt},
        {"fractional integer", R"({"theme":"dark","elementFindTimeout":5.0})", std::nullopt},
        {"negative integer", R"({"theme":"dark","elementFindTimeout":-1})", std::nullopt},
        {"duplicate key", R"({"theme":"dark","theme":"light"})", std::nullopt},
        {"trailing text", R"({"theme":"dark"} x)", std::nullopt},
        {"empty file", "", std::nullopt},
        {"array too long", R"(["dark",true,5,true,{},true,2,true,true,0.5,1])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        // Each case gets its own fixture, so one case's file never reaches the next.
        write_file(store.data_directory() / kPreferencesFileName, c.file);
        auto loaded = load_preferences_file(store.environment(), {});
        if (!c.expected_answer) {
            ASSERT_FALSE(loaded.has_value());
            // Only the prefix is fixed; the parser's own wording after it is not checked.
            EXPECT_TRUE(loaded.error().starts_with("Failed to parse preferences: ")) << loaded.error();
            continue;
        }
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(write_json_text(*loaded), *c.expected_answer);
    }
}

TEST(PreferencesFile, ReadFailuresAreNotParseFailures) {
    StoreFixture store;
    // The byte 0xFF never occurs in UTF-8, so the text fails while being read, before any JSON
    // parsing.
    write_file(store.data_directory() / kPreferencesFileName, "{\"theme\":\"\xff\"}");
    auto loaded = load_preferences_file(store.environment(), {});
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Failed to read preferences file: stream did not contain valid UTF-8");
}

// Both the file name and the temporary name are made links to a file outside the data folder.
// Loading refuses the link with the system's ELOOP text, and saving replaces the links instead of
// writing through them, so the outside file keeps its text.
TEST(PreferencesFile, LinksInTheDataFolderAreNeitherReadNorWrittenThrough) {
    StoreFixture store;
    testing::TemporaryDirectory outside;
    const auto victim = outside.path() / "victim.json";
    const std::string victim_text = R"({"theme":"dark"})";
    write_file(victim, victim_text);
    const auto file = store.data_directory() / kPreferencesFileName;
    const auto temporary = store.data_directory() / "preferences.tmp";
    std::filesystem::create_directories(store.data_directory());

    std::filesystem::create_symlink(victim, file);
    auto loaded = load_preferences_file(store.environment(), {});
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(),
              "Failed to read preferences file: Too many levels of symbolic links (os error 40)");

    std::filesystem::create_symlink(victim, temporary);
    AppPreferences light;
    light.theme = "light";
    ASSERT_TRUE(save_preferences_file(store.environment(), light, {}).has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    // symlink_status looks at the entry itself, so this shows the temporary link is gone rather
    // than that its target is missing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
    EXPECT_EQ(load_preferences_file(store.environment(), {}), light);
    EXPECT_EQ(file_text(victim), victim_text);
}

// Strings with quotes and a newline, a threshold of 0.1 and a timeout of 0 all come back equal
// after a save and load.
TEST(PreferencesFile, SaveChecksTheThemeThenLoadsBackTheSameRecord) {
    StoreFixture store;
    AppPreferences preferences;
    preferences.theme = "dark";
    preferences.smart_actions.menu_on_disabled = "wait \"now\"\n";
    preferences.keystroke_grouping_threshold = 0.1;
    preferences.element_find_timeout = 0;
    ASSERT_TRUE(save_preferences_file(store.environment(), preferences, {}).has_value());
    const std::string before = file_text(store.data_directory() / kPreferencesFileName);
    EXPECT_EQ(load_preferences_file(store.environment(), {}), preferences);

    // The theme check is exact and case-sensitive. "blue" loads from a file but is refused here,
    // and the file keeps its earlier bytes, so a refused save writes nothing.
    for (const char* theme : {"Dark", "blue", " dark", ""}) {
        SCOPED_TRACE(theme);
        AppPreferences refused = preferences;
        refused.theme = theme;
        auto saved = save_preferences_file(store.environment(), refused, {});
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), "Invalid theme: must be 'light', 'dark', or 'system'");
        EXPECT_EQ(file_text(store.data_directory() / kPreferencesFileName), before);
    }
}

TEST(PreferencesFile, DebugLineShowsEveryMember) {
    // Strings are quoted, and the nested smart actions appear as their own braced group inside the
    // line.
    EXPECT_EQ(
        describe_preferences(AppPreferences{}),
        "AppPreferences { theme: \"system\", enable_element_detection: true, element_find_timeout: 5, "
        "fallback_to_coordinates: true, smart_actions: SmartActionDefaults { enabled: true, "
        "window_control_on_state_match: \"skip\", dock_on_running: \"focus\", dock_on_focused: \"skip\", "
        "toggle_on_state_match: \"skip\", menu_on_disabled: \"skip_warn\" }, show_run_notifications: true, "
        "notification_lead_minutes: 2, show_schedule_warning: true, show_mini_player: true, "
        "keystroke_grouping_threshold: 0.5 }");
}

}  // namespace
}  // namespace pelliquart
