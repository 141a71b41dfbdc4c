/*
 * Checks that the app state store saves an AppStateRecord into the macros, app_settings and
 * window_state tables and loads it back. It also checks that malformed setting texts fall back to
 * defaults and that a failed save is rolled back whole. Most tests take a fresh StoreFixture, save
 * with store_app_state, change rows with raw SQL, then load with query_app_state. A second load,
 * query_app_state_json, answers text directly, and several tests hold it to the text that loading
 * records and writing them with write_app_state_json gives, with the same warnings. A last group
 * saves a value read by read_app_state_to_store and compares the stored rows against saving the
 * plain records.
 */
#include "store/app_state_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "model/json_read.h"
#include "model/json_write.h"
#include "store_fixture.h"

namespace pelliquart {
namespace {

using testing::StoreFixture;

// Parses the JSON and reads it into a record, reporting any read error with its message.
AppStateRecord state_from(const char* json) {
    auto state = app_state_from_value(Json::parse(json));
    EXPECT_TRUE(state.has_value()) << state.error().message;
    return *state;
}

// Covers every part of a state. The macros' order values (-1 and 7) are the reverse of their list
// order. It has a quoted non-ASCII name, events with and without a window, a negative timestamp
// and a fractional window y.
constexpr const char* kFullState = R"({
  "macros": [
    {"id": "m2", "name": "Second", "colorId": "c2", "colorHex": "#00ff00", "iconId": "i2", "active": false,
     "order": -1, "shortcut": "CommandOrControl+Shift+P"},
    {"id": "m1", "name": "Fïrst \"quoted\"", "colorId": "c1", "colorHex": "#ff0000", "iconId": "i1",
     "active": true, "order": 7,
     "rawEvents": [{"time": 0.25, "type": 1, "x": 10, "y": 20.5, "clickType": "left", "keyCode": null,
                    "flags": ["shift"], "clickCount": 1},
                   {"time": 0.5, "type": 22, "x": 10, "y": 20.5, "scrollDy": -3,
                    "window": {"appId": "org.example.Viewer", "title": "Pages", "x": 0, "y": 30}},
                   {"time": 0.75, "type": 10, "keyCode": 4,
                    "window": {"appId": "org.example.Editor", "x": 5, "y": 6, "windowType": "dialog",
                               "transient": true}}],
     "groupedEvents": []}
  ],
  "settings": {"runDuration": "01:00:00", "interactionInterval": "00:05:00", "randomInteractions": false,
               "notificationsEnabled": true, "countdownSecs": 0, "lastRunTimestamp": -5,
               "nextRunTimestamp": 1700000000000},
  "window": {"width": 1200, "height": 780, "x": 100, "y": 50.5}
})";

TEST(AppStateStore, SavedStateLoadsBackAsTheSameText) {
    StoreFixture store;
    const AppStateRecord saved = state_from(kFullState);
    ASSERT_TRUE(store_app_state(store.environment(), saved, {}).has_value());
    auto loaded = query_app_state(store.environment(), {});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // Comparing the written texts checks every member at once, including the nested event windows.
    EXPECT_EQ(write_app_state_json(*loaded), write_app_state_json(saved));
    // A scroll step's and a typing run's window are kept as a click's is.
    const auto text = write_app_state_json(*loaded);
    // Shows that a scroll event's window survives the round trip and that the integer -3 is
    // written back as -3.0.
    EXPECT_NE(text.find(R"("scrollDy":-3.0,"window":{"appId":"org.example.Viewer","title":"Pages")"),
              std::string::npos)
        << text;
    // The key event had no flags member, so it comes back with flags null, and its window keeps
    // windowType and transient.
    EXPECT_NE(text.find(R"("keyCode":4,"flags":null,"window":{"appId":"org.example.Editor","x":5.0,"y":6.0,)"
                        R"("windowType":"dialog","transient":true})"),
              std::string::npos)
        << text;
    // m2 has order -1 and m1 has order 7, so the load puts m2 first even though it was saved first
    // too.
    EXPECT_EQ(loaded->macros.front().id, "m2");  // ordered by `order`
    // randomInteractions false is stored as the text "0".
    EXPECT_EQ(store.column("SELECT value FROM app_settings WHERE key = 'random_interactions'"),
              std::vector<std::string>{"0"});
}

TEST(AppStateStore, EmptyStoreLoadsTheDefaults) {
    StoreFixture store;
    auto loaded = query_app_state(store.environment(), {});
    ASSERT_TRUE(loaded.has_value());
    // With no rows at all, each setting takes its default, both timestamps are null and there is
    // no window.
    EXPECT_EQ(write_app_state_json(*loaded),
              R"({"macros":[],"settings":{"runDuration":"07:00:00","interactionInterval":"00:30:00",)"
              R"("randomInteractions":true,"notificationsEnabled":true,"countdownSecs":5,)"
              R"("lastRunTimestamp":null,"nextRunTimestamp":null},"window":null})");
}

// The first save stores kFullState; the second, smaller save must leave no trace of it.
TEST(AppStateStore, EachSaveReplacesTheWholeState) {
    StoreFixture store;
    ASSERT_TRUE(store_app_state(store.environment(), state_from(kFullState), {}).has_value());
    // This key is not part of the state, so it shows whether a save removes keys it does not own.
    store.execute("INSERT INTO app_settings VALUES ('first_launch_completed', 'true')");
    // Both macros have id "a", and no window or timestamps are given.
    const AppStateRecord smaller = state_from(R"({"macros": [
        {"id": "a", "name": "A", "colorId": "", "colorHex": "", "iconId": "", "active": true, "order": 1},
        {"id": "a", "name": "A again", "colorId": "", "colorHex": "", "iconId": "", "active": true, "order": 2}],
      "settings": {"runDuration": "x", "interactionInterval": "y", "randomInteractions": true,
                   "notificationsEnabled": false, "countdownSecs": 9}})");
    ASSERT_TRUE(store_app_state(store.environment(), smaller, {}).has_value());

    // Only the later of the two same-id macros is stored, and m1 and m2 from the first save are
    // gone.
    EXPECT_EQ(store.column("SELECT name FROM macros"), std::vector<std::string>{"A again"});
    // first_launch_completed survives. The timestamp keys that the first save wrote are gone
    // because this state has none.
    EXPECT_EQ(store.column("SELECT key FROM app_settings ORDER BY key"),
              (std::vector<std::string>{"countdown_secs", "first_launch_completed", "interaction_interval",
                                        "notifications_enabled", "random_interactions", "run_duration"}));
    // A state without a window deletes the stored window row.
    EXPECT_TRUE(store.column("SELECT width FROM window_state").empty());
}

TEST(AppStateStore, StoredSettingTextsDecodeOrFallBack) {
    struct Case {
        const char* key;
        const char* stored;
        const char* expected_settings;  // the settings member of the loaded state
    };
    // random_interactions is true only for "1" among these cases. countdown_secs falls back to 5
    // for text that is not a number, negative, empty or too large (2^64), and accepts leading
    // zeros or "+". last_run_timestamp accepts "-42" but becomes null for "+-42" or "1.5".
    const Case cases[] = {
        {"random_interactions", "yes", R"("randomInteractions":false)"},
        {"random_interactions", "1", R"("randomInteractions":true)"},
        {"countdown_secs", "abc", R"("countdownSecs":5)"},
        {"countdown_secs", "-1", R"("countdownSecs":5)"},
        {"countdown_secs", "", R"("countdownSecs":5)"},
        {"countdown_secs", "007", R"("countdownSecs":7)"},
        {"countdown_secs", "+7", R"("countdownSecs":7)"},
        {"countdown_secs", "18446744073709551616", R"("countdownSecs":5)"},
        {"last_run_timestamp", "-42", R"("lastRunTimestamp":-42)"},
        {"last_run_timestamp", "+-42", R"("lastRunTimestamp":null)"},
        {"last_run_timestamp", "1.5", R"("lastRunTimestamp":null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        StoreFixture store;
        // The cases hold no single quotes, so splicing them into the SQL is enough here.
        store.execute(std::string("INSERT INTO app_settings VALUES ('") + c.key + "', '" + c.stored + "')");
        auto loaded = query_app_state(store.environment(), {});
        ASSERT_TRUE(loaded.has_value());
        EXPECT_NE(write_app_state_json(*loaded).find(c.expected_settings), std::string::npos)
            << write_app_state_json(*loaded);
    }
}

// Each trigger aborts a different step of the second save: the window insert, macro m1 (the second
// in kFullState's list) or the countdown_secs setting. The error names that step.
TEST(AppStateStore, AFailingStatementRollsTheWholeSaveBack) {
    struct Case {
        const char* name;
        const char* trigger;
        const char* expected_error;
    };
    const Case cases[] = {
        {"window insert",
         "CREATE TRIGGER t BEFORE INSERT ON window_state BEGIN SELECT RAISE(ABORT, 'no'); END",
         "Failed to upsert window state: no"},
        {"second macro",
         "CREATE TRIGGER t BEFORE INSERT ON macros WHEN NEW.id = 'm1' BEGIN SELECT RAISE(ABORT, 'no'); END",
         "Failed to insert macro: no"},
        {"a setting",
         "CREATE TRIGGER t BEFORE INSERT ON app_settings WHEN NEW.key = 'countdown_secs' "
         "BEGIN SELECT RAISE(ABORT, 'no'); END",
         "Failed to upsert setting 'countdown_secs': no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        // Holds an "old" macro and settings that differ from kFullState, so any partial write or
        // delete would show in the load.
        const AppStateRecord before = state_from(R"({"macros": [
            {"id": "old", "name": "Old", "colorId": "", "colorHex": "", "iconId": "", "active": true, "order": 1}],
          "settings": {"runDuration": "a", "interactionInterval": "b", "randomInteractions": true,
                       "notificationsEnabled": true, "countdownSecs": 1}})");
        ASSERT_TRUE(store_app_state(store.environment(), before, {}).has_value());
        store.execute(c.trigger);

        auto saved = store_app_state(store.environment(), state_from(kFullState), {});
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), c.expected_error);
        auto loaded = query_app_state(store.environment(), {});
        ASSERT_TRUE(loaded.has_value());
        // The load equals the earlier state exactly. So the failed save's deletes, inserts and
        // setting writes were all undone.
        EXPECT_EQ(write_app_state_json(*loaded), write_app_state_json(before));
    }
}

// The columns are id, name, color_id, color_hex, icon_id, active, order, raw_events,
// grouped_events, shortcut. The first row's raw_events is an object rather than a list.
TEST(AppStateStore, UnreadableStoredEventsAreLeftOutWithAWarning) {
    StoreFixture store;
    store.execute(
        "INSERT INTO macros VALUES ('bad', 'B', '', '', '', 1, 1, '{\"not\":\"a list\"}', '[]', NULL);"
        "INSERT INTO macros VALUES ('good', 'G', '', '', '', 1, 2, '[]', NULL, NULL);");
    std::vector<std::string> lines;
    auto loaded = query_app_state(store.environment(), [&lines](StoreLogLevel level, std::string_view line) {
        if (level == StoreLogLevel::Warn) lines.emplace_back(line);
    });
    ASSERT_TRUE(loaded.has_value());
    // The bad macro is kept without rawEvents but keeps its groupedEvents. The good macro's NULL
    // grouped_events leaves that member out.
    EXPECT_EQ(write_json_text(loaded->macros),
              R"([{"id":"bad","name":"B","colorId":"","colorHex":"","iconId":"","active":true,"order":1,)"
              R"("groupedEvents":[]},{"id":"good","name":"G","colorId":"","colorHex":"","iconId":"",)"
              R"("active":true,"order":2,"rawEvents":[]}])");
    // Only warnings are collected, and exactly one is expected, naming the column and the macro.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Failed to parse raw_events for macro bad: ")) << lines[0];
}

// Loads the stored state both ways: the load's answer text must be what writing the loaded record gives,
// with the same warnings. Answers the warnings.
std::vector<std::string> expect_answer_is_the_written_state(StoreFixture& store) {
    std::vector<std::string> record_warnings;
    std::vector<std::string> text_warnings;
    // Builds a log sink that appends warning lines to the given vector by reference. Both vectors
    // outlive both loads.
    const auto collect = [](std::vector<std::string>& lines) {
        return [&lines](StoreLogLevel level, std::string_view line) {
            if (level == StoreLogLevel::Warn) lines.emplace_back(line);
        };
    };
    auto loaded = query_app_state(store.environment(), collect(record_warnings));
    // The text load runs on the same unchanged store, so both loads see the same rows.
    auto answer = query_app_state_json(store.environment(), collect(text_warnings));
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_TRUE(answer.has_value()) << answer.error();
    // Returns before dereferencing when either load failed; the EXPECTs above have already
    // reported it.
    if (!loaded || !answer) return record_warnings;
    EXPECT_EQ(answer->json, write_app_state_json(*loaded));
    EXPECT_EQ(answer->macro_count, loaded->macros.size());
    EXPECT_EQ(answer->window, loaded->window);
    // The warnings must match in content and order, not just in count.
    EXPECT_EQ(text_warnings, record_warnings);
    return record_warnings;
}

// The load's answer passes stored texts on unread where they are already in the written form; whatever the
// stored texts are, it must be the text that reading the state and writing it gives, with the same warnings.
TEST(AppStateStore, AnswerTextIsTheWrittenStateWhateverTheStoredTexts) {
    struct Case {
        const char* name;
        const char* raw_events;  // SQL literal
        const char* grouped_events;
    };
    // One row per case, covering texts in the exact written form, texts with spacing, reordered
    // keys and an extra member, unreadable texts, and NULL columns.
    const Case cases[] = {
        {"written form",
         R"('[{"time":0.5,"type":5,"x":1.0,"y":2.0,"clickType":null,"keyCode":null,"flags":null}]')", "'[]'"},
        {"spaced and reordered", R"('[ {"type": 5, "time": 0.5, "x": 1, "extra": true} ]')", "NULL"},
        {"unreadable", R"('{"not":"a list"}')", R"('[{"id":"g"}]')"},
        {"absent", "NULL", "NULL"},
    };
    StoreFixture store;
    std::string rows;
    int order = 0;
    // order++ gives the rows orders 0 to 3, so they load in the order of the cases.
    for (const auto& c : cases) {
        rows += std::string("INSERT INTO macros VALUES ('") + c.name + "', 'N', 'c', '#000', 'i', 1, " +
                std::to_string(order++) + ", " + c.raw_events + ", " + c.grouped_events + ", NULL);";
    }
    // The settings and window of a full state, with the macros above in place of its own.
    ASSERT_TRUE(store_app_state(store.environment(), state_from(kFullState), {}).has_value());
    // Replaces the saved macros with the hand-made rows; the settings and window from kFullState
    // stay.
    store.execute("DELETE FROM macros;" + rows);

    // Exactly two warnings are expected across the four rows.
    EXPECT_EQ(expect_answer_is_the_written_state(store).size(), 2u);

    // Every stored text in the written form: the same text.
    store.execute("DELETE FROM macros;");
    // A single row whose two texts both have the written form, plus a shortcut, so every stored
    // text can be passed on as it is.
    store.execute(std::string("INSERT INTO macros VALUES ('w', 'N', 'c', '#000', 'i', 1, 0, ") +
                  cases[0].raw_events + ", " + cases[0].grouped_events + ", 'Ctrl+K');");
    expect_answer_is_the_written_state(store);
}

// The load passes stored texts on unread where the last save stored exactly them; whatever happened to the
// rows since that save, the answer must be the text that reading the state and writing it gives.
TEST(AppStateStore, AnswerTextIsTheWrittenStateWhateverHappenedSinceTheSave) {
    const std::string event = R"({"time":0.5,"type":1,"x":10,"y":20.5,"clickType":"left","flags":["shift"]})";
    const std::string group = R"({"id":"g","type":"mouse_click","summary":"Click","startTime":0.5,)"
                              R"("endTime":0.5,"events":[)" +
                              event + R"(],"eventIndices":[0],"metadata":{"b":1,"a":null}})";
    // Builds one macro object; lists is spliced in after order, so an empty string gives a macro
    // with neither list.
    const auto macro = [](const std::string& id, int order, const std::string& lists) {
        return R"({"id":")" + id +
               R"(","name":"n","colorId":"c","colorHex":"#000","iconId":"i","active":true,)" + R"("order":)" +
               std::to_string(order) + lists + "}";
    };
    const auto state = [](const std::string& macros) {
        return state_from(
            (R"({"macros":[)" + macros +
             R"(],"settings":{"runDuration":"a","interactionInterval":"b","randomInteractions":true,)"
             R"("notificationsEnabled":false,"countdownSecs":1},"window":null})")
                .c_str());
    };
    // Macro a has one event and one group; macro b has two copies of the event and no groups.
    const AppStateRecord two =
        state(macro("a", 1, R"(,"rawEvents":[)" + event + R"(],"groupedEvents":[)" + group + "]") + "," +
              macro("b", 2, R"(,"rawEvents":[)" + event + "," + event + "]"));
    // Numbers that are not finite are written as null, which does not read back as the number.
    AppStateRecord not_finite = two;
    (*not_finite.macros[1].raw_events)[0].scroll_dx = std::numeric_limits<double>::quiet_NaN();
    (*not_finite.macros[1].raw_events)[1].time = std::numeric_limits<double>::infinity();
    // since is SQL run after the save to change the rows behind the load's back; empty means the
    // rows are loaded as saved.
    struct Case {
        const char* name;
        AppStateRecord saved;
        std::string since;  // SQL run after the save
    };
    // Each case breaks the match between the rows and the last save in a different way: a changed
    // column, a reformatted text, texts swapped or copied, a removed or copied row, duplicate ids,
    // no macros, or non-finite numbers.
    const Case cases[] = {
        {"as saved", two, ""},
        {"a shortcut set since", two, "UPDATE macros SET shortcut = 'Ctrl+K' WHERE id = 'a'"},
        {"a text stored again in another form", two,
         "UPDATE macros SET raw_events = replace(raw_events, ',', ', ') WHERE id = 'b'"},
        {"texts swapped between the columns", two,
         "UPDATE macros SET raw_events = grouped_events, grouped_events = raw_events WHERE id = 'a'"},
        {"a text taken from another row", two,
         "UPDATE macros SET raw_events = (SELECT raw_events FROM macros WHERE id = 'b') WHERE id = 'a'"},
        {"a row removed", two, "DELETE FROM macros WHERE id = 'a'"},
        {"a row copied", two,
         "INSERT INTO macros SELECT 'c', name, color_id, color_hex, icon_id, active, 3, raw_events, "
         "grouped_events, shortcut FROM macros WHERE id = 'b'"},
        {"saved with two macros of one id",
         state(macro("a", 1, R"(,"rawEvents":[)" + event + "]") + "," + macro("a", 2, R"(,"rawEvents":[])")),
         ""},
        {"no macros", state(""), ""},
        {"saved with numbers that are not finite", not_finite, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        ASSERT_TRUE(store_app_state(store.environment(), c.saved, {}).has_value());
        // The answer must match the written state however the rows were changed after the save.
        if (!c.since.empty()) store.execute(c.since);
        expect_answer_is_the_written_state(store);
    }
}

// The digest in the file's header vouches for nothing once someone works it out again over texts of their
// own: whatever the stored texts, with the digest made to match them, the answer must be the written state.
TEST(AppStateStore, AnswerTextIsTheWrittenStateWhateverTextsTheDigestWasMadeFor) {
    const std::string event = R"({"time":0.5,"type":1,"x":10,"y":20.5,"clickType":"left","flags":["shift"]})";
    const std::string group = R"({"id":"g","type":"mouse_click","summary":"Click","startTime":0.5,)"
                              R"("endTime":0.5,"events":[)" +
                              event + R"(],"eventIndices":[0]})";
    // A state with one macro holding one event and one group.
    const AppStateRecord saved = state_from(
        (R"({"macros":[{"id":"a","name":"Mine","colorId":"c","colorHex":"#000","iconId":"i","active":true,)"
         R"("order":1,"rawEvents":[)" +
         event + R"(],"groupedEvents":[)" + group +
         R"(]}],"settings":{"runDuration":"a","interactionInterval":"b","randomInteractions":true,)"
         R"("notificationsEnabled":false,"countdownSecs":1},"window":null})")
            .c_str());
    struct Case {
        const char* name;
        const char* column;
        std::string text;
    };
    // Each replacement text is either not a single valid list or has an event or group that
    // reading rejects or changes.
    const Case cases[] = {
        {"not JSON", "raw_events", "[" + event},
        {"a member of the macro after the list", "raw_events", "[" + event + R"(],"name":"Theirs")"},
        {"a member of the macro after the groups", "grouped_events", "[" + group + R"(],"name":"Theirs")"},
        {"two lists", "raw_events", "[][" + event + "]"},
        {"an object", "raw_events", event},
        {"a list of numbers", "raw_events", "[1,2]"},
        {"an event missing its type", "raw_events", R"([{"time":0.5}])"},
        {"an event with a member of its own", "raw_events", R"([{"time":0.5,"type":1,"script":"x"}])"},
        {"an event with a member twice", "raw_events", R"([{"time":0.5,"type":1,"type":2}])"},
        {"an event type of the wrong kind", "raw_events", R"([{"time":0.5,"type":"1"}])"},
        {"a group of an unknown type", "grouped_events",
         R"([{"id":"g","type":"x","summary":"","startTime":0,"endTime":0,"events":[],"eventIndices":[]}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        ASSERT_TRUE(store_app_state(store.environment(), saved, {}).has_value());
        // The texts hold no single quotes, so they can be spliced into the SQL literal.
        store.execute(fmt::format("UPDATE macros SET {} = '{}'", c.column, c.text));
        // Works the digest out again over the texts as they now stand.
        auto digest = digest_of_stored_texts(store.environment());
        ASSERT_TRUE(digest.has_value()) << digest.error();
        // Writes the digest into SQLite's user_version header field, so the header matches the
        // replaced texts.
        store.execute(fmt::format("PRAGMA user_version = {}", *digest));
        // The header matches, yet the answer must still be what reading and writing the state
        // gives.
        expect_answer_is_the_written_state(store);
    }
}

// A save writes a macro's event lists straight from its argument where it can, and reads the others into
// records as before; either way the stored texts must be byte for byte those that reading the whole state
// into records and writing it stores, and a refused argument must be refused with the same message.
TEST(AppStateStore, SavedArgumentStoresWhatItsRecordsStore) {
    // Builds the state as text so it can be parsed once into a Json value for both readers.
    const auto state = [](const std::string& macros) {
        return R"({"macros":[)" + macros +
               R"(],"settings":{"runDuration":"01:00:00","interactionInterval":"00:05:00",)"
               R"("randomInteractions":false,"notificationsEnabled":true,"countdownSecs":0},"window":null})";
    };
    const auto macro = [](const std::string& id, const std::string& lists) {
        return R"({"id":")" + id +
               R"(","name":"n","colorId":"c","colorHex":"#000","iconId":"i","active":true,)" +
               R"("order":1)" + lists + "}";
    };
    // An event with every member written out, so the same text appears in both the raw list and
    // the group's events.
    const std::string event = R"({"time":0.5,"type":1,"x":10,"y":20.5,"clickType":"left","keyCode":null,)"
                              R"("flags":["shift"],"clickCount":1})";
    const std::string group = R"({"id":"g","type":"mouse_click","summary":"Click","startTime":0.5,)"
                              R"("endTime":0.5,"events":[)" +
                              event + R"(],"eventIndices":[0],"metadata":{"b":1,"a":null}})";
    struct Case {
        const char* name;
        std::string state;
        const char* refused;  // the reader's message, or null when the state is taken
    };
    // The first four cases must be taken by both readers. The last four must be refused by both
    // readers with the same message.
    const Case cases[] = {
        {"lists written in one pass",
         state(
             macro("a", R"(,"rawEvents":[)" + event + "," + event + R"(],"groupedEvents":[)" + group + "]") +
             "," + macro("b", R"(,"rawEvents":[],"groupedEvents":null)") + "," + macro("c", "")),
         nullptr},
        {"escapes, unicode, numbers and key orders",
         state(macro("d", R"(,"groupedEvents":[],"rawEvents":[{"type":2,"time":1e21,"x":-0,"y":-0.0,)"
                          R"("clickType":"\"q\"\\\n\u0001é😀","scrollDx":0.1,"scrollDy":1e-7,"keyCode":7,)"
                          R"("element":{"originalY":1e300,"originalX":12345678901234567890,"title":"\u2028",)"
                          R"("role":null,"extra":[1]},"flags":{"z":1,"a":[null,true]}}])")),
         nullptr},
        {"lists the one pass leaves to the reader",
         state(
             macro("e",
                   R"(,"rawEvents":[[0.5,1,null,null,null,null,null,null,null,null,null]],"groupedEvents":[)"
                   R"({"id":"g","type":{"wait":null},"summary":"","startTime":0,"endTime":0,"events":[],)"
                   R"("eventIndices":[]}])") +
             "," + macro("f", R"(,"rawEvents":[)" + event + "]")),
         nullptr},
        {"state in array form",
         R"([[)" + macro("g", R"(,"rawEvents":[)" + event + "]") +
             R"(],{"runDuration":"a","interactionInterval":"b","randomInteractions":true,)"
             R"("notificationsEnabled":false,"countdownSecs":1},null])",
         nullptr},
        {"a step of no known type",
         state(macro("h", R"(,"rawEvents":[)" + event +
                              R"(],"groupedEvents":[{"id":"g","type":"bogus",)"
                              R"("summary":"","startTime":0,"endTime":0,"events":[],"eventIndices":[]}])")),
         "unknown variant `bogus`, expected one of `keystroke_sequence`, `key_press`, `mouse_click`, "
         "`mouse_move`, `scroll`, `wait`, `other`, `loop_start`, `loop_end`, `pixel_wait`"},
        {"a value of the wrong type after good lists",
         state(macro("i", R"(,"rawEvents":[)" + event + "]") + "," +
               macro("j", R"(,"rawEvents":[{"time":"1","type":1}])")),
         "invalid type: string \"1\", expected f64"},
        {"a bad member before good lists",
         state(R"({"id":"k","name":5,"colorId":"c","colorHex":"#000","iconId":"i","active":true,"order":1,)"
               R"("rawEvents":[)" +
               event + "]}"),
         "invalid type: integer `5`, expected a string"},
        {"a required member missing after good lists",
         state(R"({"id":"l","name":"n","colorId":"c","colorHex":"#000","iconId":"i","active":true,)"
               R"("rawEvents":[)" +
               event + "]}"),
         "missing field `order`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One parsed value feeds both readers, so any difference comes from the readers alone.
        const Json value = Json::parse(c.state);
        const auto record = read_from_value<AppStateRecord>(value);
        // Reads the same value into the form store_app_state takes as an argument.
        const auto argument = read_app_state_to_store(value);
        if (c.refused) {
            ASSERT_FALSE(record.has_value());
            ASSERT_FALSE(argument.has_value());
            EXPECT_EQ(record.error().message, c.refused);
            // The argument reader must refuse with the same message and kind as the record reader.
            EXPECT_EQ(argument.error().message, record.error().message);
            EXPECT_EQ(argument.error().kind, record.error().kind);
            continue;
        }
        ASSERT_TRUE(record.has_value()) << record.error().message;
        ASSERT_TRUE(argument.has_value()) << argument.error().message;
        // Joins every column of each macro into one text, with '-' for NULL, ordered by id. Stored
        // texts are then compared byte for byte.
        const std::string columns =
            "SELECT id || ':' || coalesce(raw_events, '-') || ':' || coalesce(grouped_events, '-') || ':' || "
            "name || color_id || color_hex || icon_id || active || macro_order || coalesce(shortcut, '-') "
            "FROM macros ORDER BY id";
        // Two separate stores, one saved from the records and one from the argument.
        StoreFixture by_records;
        ASSERT_TRUE(store_app_state(by_records.environment(), *record, {}).has_value());
        StoreFixture by_argument;
        ASSERT_TRUE(store_app_state(by_argument.environment(), *argument, {}).has_value());
        // Macros, settings and the window row count must all match between the two stores.
        EXPECT_EQ(by_argument.column(columns), by_records.column(columns));
        EXPECT_EQ(by_argument.column("SELECT key || '=' || value FROM app_settings ORDER BY key"),
                  by_records.column("SELECT key || '=' || value FROM app_settings ORDER BY key"));
        EXPECT_EQ(by_argument.column("SELECT count(*) FROM window_state"),
                  by_records.column("SELECT count(*) FROM window_state"));
    }
}

TEST(AppStateStore, UnreadableRowsFailTheLoad) {
    struct Case {
        const char* arrange;
        const char* expected;
    };
    // A blob in the name column and a text in the width column each fail the whole load. The error
    // gives the column's index and name.
    const Case cases[] = {
        {"INSERT INTO macros VALUES ('m', x'41', '', '', '', 1, 1, NULL, NULL, NULL)",
         "Failed to read macro row: Invalid column type Blob at index: 1, name: name (expected Text)"},
        {"INSERT INTO window_state VALUES (1, 'wide', 1, 0, 0)",
         "Failed to query window state: Invalid column type Text at index: 0, name: width (expected Real)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrange);
        StoreFixture store;
        store.execute(c.arrange);
        auto loaded = query_app_state(store.environment(), {});
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), c.expected);
    }
}

TEST(AppStateStore, WindowRowReaderAndDescription) {
    StoreFixture store;
    auto connection = store.connect();
    auto statement = connection.prepare("SELECT width, height, x, y FROM window_state WHERE id = 1");
    ASSERT_TRUE(statement.has_value());
    // With no row, the reader succeeds and answers an empty optional.
    auto none = read_window_state_row(*statement);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(
        connection.execute_batch("INSERT INTO window_state VALUES (1, 1200, 780.5, 100, -3)").has_value());
    auto again = connection.prepare("SELECT width, height, x, y FROM window_state WHERE id = 1");
    auto row = read_window_state_row(*again);
    ASSERT_TRUE(row.has_value() && row->has_value());
    // Integer columns such as width 1200 and y -3 read back as the doubles in WindowState.
    EXPECT_EQ(**row, (WindowState{1200, 780.5, 100, -3}));
    // Gives position before size and joins width and height with ×.
    EXPECT_EQ(describe_window(*row), "position=(100, -3), size=1200×780.5");
    EXPECT_EQ(describe_window(std::nullopt), "no window state");
    // Numbers are printed without trailing zeros or exponents. 1e16 is written out in full, and
    // 0.00001 stays in fixed notation.
    const std::pair<WindowState, const char*> descriptions[] = {
        {{1200, 780, 100, 50}, "position=(100, 50), size=1200×780"},
        {{1e16, 0.5, 0.00001, -0.25}, "position=(0.00001, -0.25), size=10000000000000000×0.5"},
    };
    for (const auto& [window, text] : descriptions) {
        SCOPED_TRACE(text);
        EXPECT_EQ(describe_window(window), text);
    }

    auto with_parameter = connection.prepare("SELECT width, height, x, y FROM window_state WHERE id = ?1");
    // With ?1 left unbound the read fails rather than answering no row.
    EXPECT_FALSE(read_window_state_row(*with_parameter).has_value());
}

}  // namespace
}  // namespace pelliquart
