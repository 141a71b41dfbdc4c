#include "store/unsaved_recording.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "store_fixture.h"

namespace pelliquart {
namespace {

using testing::StoreFixture;
using namespace std::chrono;

const Json kDraft = Json::parse(
    R"({"mode":"add","draft":{"id":"d1","name":"Invoice","colorId":"peach","rawEvents":[{"time":0,"type":1}],"groupedEvents":[{"id":"s1"}]}})");
const Json kOtherDraft = Json::parse(
    R"({"mode":"add","draft":{"id":"d2","name":"Report","rawEvents":[],"groupedEvents":[{"id":"s2"}]}})");
// The editor of kDraft records: its recording so far joins it.
const Json kRecordingDraft = Json::parse(
    R"({"mode":"add","recordingUnderWay":true,"draft":{"id":"d1","name":"Weekly","colorId":"mint","iconId":"bell","rawEvents":[],"groupedEvents":[]}})");

// Event `index` of a recording, and a run of them as the recorder hands them over.
Json event(std::size_t index) {
    return Json{
        {"time", 0.05 * static_cast<double>(index)}, {"type", 5}, {"x", 100.5 + index}, {"y", 200.25}};
}
Json events(std::size_t from, std::size_t to) {
    Json list = Json::array();
    for (std::size_t index = from; index < to; ++index)
        list.push_back(event(index));
    return list;
}
// A line of one event and its share of the line's frame.
constexpr std::size_t kEventBytes = 120;
RecordedTail tail(std::uint64_t session, std::size_t from, std::size_t to) {
    return RecordedTail{session, from, to, events(from, to).dump()};
}
// Stands for the engine's grouping: one step of every event, so that the events read back show.
Json grouped(const Json& recorded) {
    return Json{{"events", recorded}, {"groupedEvents", Json::array({Json{{"id", "all"}}})}};
}
const RecordingGrouping kGrouping = grouped;

const auto kNow = sys_days(year(2026) / 12 / 16) + hours(13) + minutes(47) + seconds(12);
const WallClock kClock = [] { return kNow; };

std::filesystem::path draft_file(const StoreFixture& store) {
    return store.data_directory() / "recovery" / "unsaved-recording.json";
}

std::optional<Json> on_disk(const StoreFixture& store) {
    std::ifstream in(draft_file(store));
    if (!in) return std::nullopt;
    return Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::string file_text(const StoreFixture& store) {
    std::ifstream in(draft_file(store), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Json read_back(const StoreFixture& store) {
    auto read = read_unsaved_recording_file(draft_file(store), kGrouping, {});
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(Json());
}

void write(const StoreFixture& store, UnsavedRecording& recording) {
    auto written = write_unsaved_recording(store.environment(), recording, kClock, {});
    ASSERT_TRUE(written.has_value()) << written.error();
}

// What an earlier session left on the disk.
void leave(const StoreFixture& store, const Json& draft) {
    UnsavedRecording earlier;
    earlier.keep(draft);
    write(store, earlier);
}

// The file follows what the page sends, so that a kill at any moment finds the last steps on the disk; it
// goes only when the page lets the steps go.
TEST(UnsavedRecording, TheFileFollowsEveryChangeAndGoesOnlyWhenLetGo) {
    struct Case {
        const char* name;
        std::vector<Json> sent;
        std::optional<Json> file;
    };
    const Case cases[] = {
        {"steps held", {kDraft}, kDraft},
        {"nothing sent", {}, std::nullopt},
        {"steps saved afterwards", {kDraft, Json()}, std::nullopt},
        {"steps changed afterwards", {kOtherDraft, kDraft}, kDraft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        UnsavedRecording page;
        for (const auto& draft : c.sent) {
            page.keep(draft);
            write(store, page);
            // Written at once, not at a quit.
            EXPECT_EQ(on_disk(store), draft.is_null() ? std::nullopt : std::optional<Json>(draft));
        }
        EXPECT_EQ(on_disk(store), c.file);
        // Nothing left to write at the quit.
        auto quit = put_aside_unsaved_recording(store.environment(), page, kClock, {});
        ASSERT_TRUE(quit.has_value()) << quit.error();
        EXPECT_FALSE(*quit);
    }
}

// The next start offers the steps and leaves the file in place: a kill during the offer, or after Restore and
// before a save, finds them again at the start after.
TEST(UnsavedRecording, TakingLeavesTheFileUntilThePageAnswers) {
    struct Case {
        const char* name;
        std::optional<Json> answer;  // what the page sends after the offer; none: killed before it answered
        std::optional<Json> file;
    };
    const Case cases[] = {
        {"killed during the offer", std::nullopt, kDraft},
        {"restored, then killed", kDraft, kDraft},
        {"discarded", Json(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        leave(store, kDraft);

        UnsavedRecording start;
        auto taken = take_unsaved_recording(store.environment(), start, kClock, {});
        ASSERT_TRUE(taken.has_value()) << taken.error();
        EXPECT_EQ(taken->record, kDraft);
        EXPECT_EQ(taken->unreadable, std::nullopt);
        EXPECT_TRUE(start.holding());
        if (c.answer) {
            start.keep(*c.answer);
            write(store, start);
        }
        EXPECT_EQ(on_disk(store), c.file);

        UnsavedRecording after_kill;
        auto again = take_unsaved_recording(store.environment(), after_kill, kClock, {});
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(again->record, c.file.value_or(Json()));
    }
}

std::filesystem::path recovery_folder(const StoreFixture& store) {
    return store.data_directory() / "recovery";
}

TakenRecording take(const StoreFixture& store, UnsavedRecording& recording) {
    auto taken = take_unsaved_recording(store.environment(), recording, kClock, {});
    EXPECT_TRUE(taken.has_value()) << taken.error();
    return taken.value_or(TakenRecording{});
}

std::vector<Json> records_of(const std::vector<SetAsideRecording>& set_aside) {
    std::vector<Json> records;
    for (const auto& draft : set_aside)
        records.push_back(draft.record);
    return records;
}

// An offer left for later (Escape) and then other steps in the same session: the waiting draft is set aside
// under a name it can be offered by, and the next start offers both; each answer acts on its own draft.
TEST(UnsavedRecording, ADraftLeftForLaterAndNewStepsAreBothOfferedAndAnsweredApart) {
    const Json third = Json::parse(
        R"({"mode":"add","draft":{"id":"d3","name":"Backup","rawEvents":[],"groupedEvents":[{"id":"s3"}]}})");
    using Answer = std::function<void(const StoreFixture&, UnsavedRecording&, const TakenRecording&)>;
    const auto keep = [](Json draft) {
        return [draft](const StoreFixture& store, UnsavedRecording& page, const TakenRecording&) {
            page.keep(draft);
            write(store, page);
        };
    };
    const Answer restore_set_aside = [](const StoreFixture& store, UnsavedRecording& page,
                                        const TakenRecording& taken) {
        auto restored =
            restore_set_aside_recording(store.environment(), page, taken.set_aside.at(0).file, kClock, {});
        ASSERT_TRUE(restored.has_value()) << restored.error();
        EXPECT_EQ(*restored, kDraft);
    };
    const Answer discard_set_aside = [](const StoreFixture& store, UnsavedRecording& page,
                                        const TakenRecording& taken) {
        auto discarded =
            discard_set_aside_recording(store.environment(), page, taken.set_aside.at(0).file, {});
        ASSERT_TRUE(discarded.has_value()) << discarded.error();
    };
    struct Case {
        const char* name;
        std::vector<Answer> answers;  // at the start that offers both
        Json in_place;                // what the start after offers
        std::vector<Json> set_aside;
    };
    const Case cases[] = {
        {"both left for later", {}, kOtherDraft, {kDraft}},
        {"the one in place restored and saved", {keep(kOtherDraft), keep(Json())}, Json(), {kDraft}},
        // Both lie on the disk at once: the one in place is set aside before the other takes its place.
        {"the set-aside one restored, killed before a save",
         {restore_set_aside, keep(kDraft)},
         kDraft,
         {kOtherDraft}},
        {"the set-aside one restored and saved",
         {restore_set_aside, keep(kDraft), keep(Json())},
         Json(),
         {kOtherDraft}},
        {"the one in place discarded, the set-aside one restored",
         {keep(Json()), restore_set_aside, keep(kDraft)},
         kDraft,
         {}},
        {"both discarded", {keep(Json()), discard_set_aside}, Json(), {}},
        {"the set-aside one discarded, the one in place left", {discard_set_aside}, kOtherDraft, {}},
        // Left again, and other steps again: the latest set aside is offered first.
        {"both left, and other steps again", {keep(third)}, third, {kOtherDraft, kDraft}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        leave(store, kDraft);
        UnsavedRecording left;
        EXPECT_EQ(take(store, left).record, kDraft);
        left.keep(kOtherDraft);
        write(store, left);
        EXPECT_EQ(on_disk(store), kOtherDraft);

        UnsavedRecording start;
        const auto taken = take(store, start);
        EXPECT_EQ(taken.record, kOtherDraft);
        ASSERT_EQ(taken.set_aside.size(), 1u);
        EXPECT_EQ(taken.set_aside[0].file, "unsaved-recording-20261216-134712.json");
        EXPECT_EQ(taken.set_aside[0].record, kDraft);
        EXPECT_EQ(taken.unreadable, std::nullopt);
        EXPECT_TRUE(taken.unreadable_set_aside.empty());
        for (const auto& answer : c.answers)
            answer(store, start, taken);

        UnsavedRecording after;
        const auto again = take(store, after);
        EXPECT_EQ(again.record, c.in_place);
        EXPECT_EQ(records_of(again.set_aside), c.set_aside);
        EXPECT_TRUE(again.unreadable_set_aside.empty());
    }
}

// Only a file that cannot be read as a draft is named unreadable, and told; files of other names beside the
// draft are no drafts of it and stay as they are.
TEST(UnsavedRecording, ASetAsideFileThatCannotBeReadIsToldAndNotOffered) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const std::filesystem::path&)> make;
        bool moved;
    };
    const auto text = [](std::string contents) {
        return [contents](const std::filesystem::path& path) {
            std::ofstream(path, std::ios::binary) << contents;
        };
    };
    const Case cases[] = {
        {"truncated", "unsaved-recording-20261215-090000.json", text(R"({"mode":"add","dra)"), true},
        {"not a draft", "unsaved-recording-20261215-090000-3.json", text(R"({"mode":"add"})"), true},
        {"a directory", "unsaved-recording-20261215-090000.json",
         [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }, true},
        {"a page's crash record", "crash-1.json", text(R"({"error":"x"})"), false},
        {"a name never given to a draft", "unsaved-recording-notes.json", text(kDraft.dump()), false},
        {"an attempt past the names tried", "unsaved-recording-20261215-090000-100.json", text(kDraft.dump()),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        const auto folder = recovery_folder(store);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "unsaved-recording-20261214-080000.json") << kOtherDraft.dump();
        c.make(folder / c.file);

        UnsavedRecording start;
        const auto taken = take(store, start);
        EXPECT_EQ(taken.record, Json());
        EXPECT_EQ(records_of(taken.set_aside), std::vector<Json>{kOtherDraft});
        const auto unreadable = folder / "unsaved-recording-20261216-134712.unreadable";
        EXPECT_EQ(taken.unreadable_set_aside, c.moved ? std::vector<std::filesystem::path>{unreadable}
                                                      : std::vector<std::filesystem::path>{});
        std::error_code error;
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(folder / c.file, error)), !c.moved);
        // Told once.
        UnsavedRecording next;
        EXPECT_TRUE(take(store, next).unreadable_set_aside.empty());
    }
}

// A restore that cannot be done leaves every draft where it was, or told as unreadable.
TEST(UnsavedRecording, ARestoreThatCannotBeDoneLosesNothing) {
    struct Case {
        const char* name;
        std::function<void(const StoreFixture&, UnsavedRecording&)> before;
        const char* refusal;  // the start of the answer
        bool set_aside_kept;
    };
    const auto set_aside = [](const StoreFixture& store) {
        return recovery_folder(store) / "unsaved-recording-20261215-090000.json";
    };
    const Case cases[] = {
        {"the page's own steps are held",
         [](const StoreFixture& store, UnsavedRecording& page) {
             page.keep(kOtherDraft);
             write(store, page);
         },
         "Other unsaved recorded steps are kept now", true},
        {"the set-aside file broke since the offer",
         [&](const StoreFixture& store, UnsavedRecording&) { std::ofstream(set_aside(store)) << "{\"mo"; },
         "The steps cannot be read", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        std::filesystem::create_directories(recovery_folder(store));
        std::ofstream(set_aside(store)) << kDraft.dump();
        UnsavedRecording page;
        const auto taken = take(store, page);
        ASSERT_EQ(taken.set_aside.size(), 1u);
        c.before(store, page);
        const auto held = page.held();

        auto restored =
            restore_set_aside_recording(store.environment(), page, taken.set_aside[0].file, kClock, {});
        ASSERT_FALSE(restored.has_value());
        EXPECT_TRUE(restored.error().starts_with(c.refusal)) << restored.error();
        EXPECT_EQ(page.held(), held);
        EXPECT_EQ(on_disk(store), held);
        EXPECT_EQ(std::filesystem::exists(set_aside(store)), c.set_aside_kept);
        EXPECT_EQ(
            std::filesystem::exists(recovery_folder(store) / "unsaved-recording-20261216-134712.unreadable"),
            !c.set_aside_kept);
    }
}

// While its editor records, the recording so far is written with the draft (name, colour, icon); once the
// editor's record no longer records, the stop's steps are its own.
TEST(UnsavedRecording, ARecordingUnderWayIsWrittenWithItsEditorsDraft) {
    StoreFixture store;
    UnsavedRecording page;
    page.set_grouping(kGrouping);
    EXPECT_FALSE(page.keep_recorded_events(tail(1, 0, 1)));
    page.keep(kDraft);
    EXPECT_FALSE(page.keep_recorded_events(tail(1, 0, 1)));
    page.keep(kRecordingDraft);
    EXPECT_TRUE(page.recording());
    ASSERT_TRUE(page.keep_recorded_events(tail(1, 0, 1)));
    write(store, page);
    Json expected = kRecordingDraft;
    expected["recording"] = grouped(events(0, 1));
    EXPECT_EQ(read_back(store), expected);

    // A name typed while recording keeps the recording so far.
    ASSERT_TRUE(page.amend(Json::parse(R"({"draft":{"name":"Monthly"}})")).has_value());
    write(store, page);
    expected["draft"]["name"] = "Monthly";
    EXPECT_EQ(read_back(store), expected);

    UnsavedRecording next;
    next.set_grouping(kGrouping);
    auto taken = take_unsaved_recording(store.environment(), next, kClock, {});
    ASSERT_TRUE(taken.has_value()) << taken.error();
    EXPECT_EQ(taken->record, expected);

    page.keep(kDraft);
    write(store, page);
    EXPECT_EQ(on_disk(store), kDraft);
}

// Each write during a recording appends only what changed since the last one, as lines of their own, and
// the file read back is the record with all of it: the events in recording order (a tail that takes back the
// recording's end replaces it; another recording starts from its first event), the fields typed since.
TEST(UnsavedRecording, AWriteAppendsOnlyWhatChangedSinceTheLast) {
    using Change = std::function<bool(UnsavedRecording&)>;
    const auto recorded = [](std::uint64_t session, std::size_t from, std::size_t to) -> Change {
        return [=](UnsavedRecording& page) { return page.keep_recorded_events(tail(session, from, to)); };
    };
    const auto typed = [](const char* changes) -> Change {
        return [=](UnsavedRecording& page) { return page.amend(Json::parse(changes)).has_value(); };
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;  // each followed by a write
        Json events;                  // the recording read back
        const char* name_read;
        std::size_t most_appended;  // bytes one write may add
    };
    const Case cases[] = {
        {"events in three writes",
         {recorded(1, 0, 2), recorded(1, 2, 5), recorded(1, 5, 6)},
         events(0, 6),
         "Weekly",
         3 * kEventBytes},
        {"a name typed between them",
         {recorded(1, 0, 2), typed(R"({"draft":{"name":"Mon"}})"), typed(R"({"draft":{"name":"Monthly"}})"),
          recorded(1, 2, 3)},
         events(0, 3),
         "Monthly",
         2 * kEventBytes},
        {"the end taken back and recorded again",
         {recorded(1, 0, 4), recorded(1, 2, 2), recorded(1, 2, 3)},
         events(0, 3),
         "Weekly",
         4 * kEventBytes},
        {"another recording of the same editor",
         {recorded(1, 0, 4), recorded(2, 0, 2)},
         events(0, 2),
         "Weekly",
         4 * kEventBytes},
    };
    // The editor holds a long macro's steps already: a write that rewrote them would show.
    Json long_draft = kRecordingDraft;
    long_draft["draft"]["rawEvents"] = events(0, 2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        UnsavedRecording page;
        page.set_grouping(kGrouping);
        page.keep(long_draft);
        write(store, page);
        auto size = std::filesystem::file_size(draft_file(store));
        for (const auto& change : c.changes) {
            ASSERT_TRUE(change(page));
            write(store, page);
            const auto now = std::filesystem::file_size(draft_file(store));
            EXPECT_GT(now, size);
            EXPECT_LE(now - size, c.most_appended);
            size = now;
        }
        Json expected = long_draft;
        expected["draft"]["name"] = c.name_read;
        expected["recording"] = grouped(c.events);
        EXPECT_EQ(read_back(store), expected);
    }
}

// A period in which nothing was recorded and nothing typed writes nothing; a tail that adds nothing is not
// taken.
TEST(UnsavedRecording, NothingNewWritesNothing) {
    StoreFixture store;
    UnsavedRecording page;
    page.keep(kRecordingDraft);
    ASSERT_TRUE(page.keep_recorded_events(tail(1, 0, 2)));
    write(store, page);
    const auto size = std::filesystem::file_size(draft_file(store));
    EXPECT_FALSE(page.keep_recorded_events(tail(1, 2, 2)));
    for (const auto kind : {DraftWrite::Changes, DraftWrite::Compact}) {
        auto written = write_unsaved_recording(store.environment(), page, kClock, {}, kind);
        ASSERT_TRUE(written.has_value()) << written.error();
        EXPECT_FALSE(*written);
    }
    EXPECT_EQ(std::filesystem::file_size(draft_file(store)), size);
}

// A kill can cut the file anywhere after its first line (that one is only ever renamed into place): whatever
// complete lines it holds are read back, and a torn last line is left out, at every point of the cut.
TEST(UnsavedRecording, AFileCutAnywhereIsReadUpToItsLastWholeLine) {
    StoreFixture store;
    UnsavedRecording page;
    page.keep(kRecordingDraft);
    write(store, page);
    // What the file holds after each write: the name, and how many events.
    struct Written {
        std::size_t size;
        std::string name;
        std::size_t events;
    };
    std::vector<Written> writes{{std::filesystem::file_size(draft_file(store)), "Weekly", 0}};
    const auto note = [&](std::string name, std::size_t count) {
        write(store, page);
        writes.push_back({std::filesystem::file_size(draft_file(store)), std::move(name), count});
    };
    ASSERT_TRUE(page.keep_recorded_events(tail(1, 0, 2)));
    note("Weekly", 2);
    ASSERT_TRUE(page.amend(Json::parse(R"({"draft":{"name":"Caf\u00e9 r\u00e9sum\u00e9"}})")).has_value());
    note("Café résumé", 2);
    ASSERT_TRUE(page.keep_recorded_events(tail(1, 2, 5)));
    note("Café résumé", 5);
    const std::string whole = [&] {
        std::ifstream in(draft_file(store), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_EQ(whole.size(), writes.back().size);

    const auto cut_file = draft_file(store).parent_path() / "cut.json";
    for (std::size_t cut = writes.front().size; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::ofstream(cut_file, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        auto read = read_unsaved_recording_file(cut_file, kGrouping, {});
        ASSERT_TRUE(read.has_value()) << read.error();
        const auto held =
            *std::prev(std::upper_bound(writes.begin(), writes.end(), cut,
                                        [](std::size_t size, const Written& w) { return size < w.size; }));
        EXPECT_EQ((*read)["draft"]["name"], held.name);
        if (held.events == 0)
            EXPECT_FALSE(read->contains("recording"));
        else
            EXPECT_EQ((*read)["recording"], grouped(events(0, held.events)));
    }
}

// At a quit the fields typed since the last new record are folded into the file's first line; the recorded
// events stay as they are, and the file reads back the same.
TEST(UnsavedRecording, AQuitCompactsTheFile) {
    StoreFixture store;
    UnsavedRecording page;
    page.keep(kRecordingDraft);
    ASSERT_TRUE(page.keep_recorded_events(tail(1, 0, 2)));
    write(store, page);
    ASSERT_TRUE(page.amend(Json::parse(R"({"draft":{"name":"Monthly","iconId":null}})")).has_value());
    ASSERT_TRUE(page.keep_recorded_events(tail(1, 2, 3)));
    write(store, page);
    const Json before = read_back(store);
    EXPECT_NE(file_text(store).find(R"("set")"), std::string::npos);

    auto quit = put_aside_unsaved_recording(store.environment(), page, kClock, {});
    ASSERT_TRUE(quit.has_value()) << quit.error();
    EXPECT_TRUE(*quit);
    EXPECT_EQ(file_text(store).find(R"("set")"), std::string::npos);
    EXPECT_EQ(read_back(store), before);
    EXPECT_EQ(before["draft"]["name"], "Monthly");
    EXPECT_FALSE(before["draft"].contains("iconId"));
    // Compact already: a second quit writes nothing.
    quit = put_aside_unsaved_recording(store.environment(), page, kClock, {});
    ASSERT_TRUE(quit.has_value()) << quit.error();
    EXPECT_FALSE(*quit);
}

// Files that the previous version wrote, one whole record (with the recording so far already grouped), are
// read as they are.
TEST(UnsavedRecording, WholeFilesOfThePreviousVersionAreRead) {
    struct Case {
        const char* name;
        std::string text;
        std::string read;  // what the page is offered, as JSON text; the file's own text when empty
    };
    const std::string latin1_title =
        R"({"draft":{"colorId":"mint","groupedEvents":[],"iconId":"bell","id":"d1","name":"Weekly","rawEvents":[)"
        "{\"time\":0,\"type\":1,\"windowTitle\":\"Caf\xe9 menu\"}]},\"mode\":\"add\"}";
    const Case cases[] = {
        {"a draft", kDraft.dump(), ""},
        {"a recording under way",
         R"({"draft":{"colorId":"mint","groupedEvents":[],"iconId":"bell","id":"d1","name":"Weekly","rawEvents":[]},)"
         R"("mode":"add","recording":{"events":[{"time":0,"type":10}],"groupedEvents":[{"id":"g1"}]},)"
         R"("recordingUnderWay":true})",
         ""},
        // Older versions wrote a window's title as the window gave its bytes.
        {"a title that is not UTF-8", latin1_title,
         R"({"draft":{"colorId":"mint","groupedEvents":[],"iconId":"bell","id":"d1","name":"Weekly","rawEvents":[)"
         R"({"time":0,"type":1,"windowTitle":"Caf\ufffd menu"}]},"mode":"add"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        std::filesystem::create_directories(draft_file(store).parent_path());
        std::ofstream(draft_file(store), std::ios::binary) << c.text;
        UnsavedRecording start;
        start.set_grouping(kGrouping);
        auto taken = take_unsaved_recording(store.environment(), start, kClock, {});
        ASSERT_TRUE(taken.has_value()) << taken.error();
        EXPECT_EQ(taken->unreadable, std::nullopt);
        EXPECT_EQ(taken->record, Json::parse(c.read.empty() ? c.text : c.read));
    }
}

// The process may write no file past a size here (the file size limit stands in for a full disk: both fail
// the write that needs the room); the limit is lifted again at the end.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = before_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_signal_);
    }

  private:
    struct rlimit before_ {};
    void (*previous_signal_)(int) = SIG_DFL;
};

// A write that fails is told once with the system's reason, however many fail after it, and the first one
// that succeeds again is told too; what could not be written waits and reaches the file then, and a failed
// write leaves no temporary file behind.
TEST(UnsavedRecording, AFailedWriteIsToldOnceAndAgainWhenOneSucceeds) {
    using Change = std::function<void(UnsavedRecording&)>;
    struct Case {
        const char* name;
        Change change;  // what the failing writes carry
        Json read;      // the file read back once the writes succeed again
    };
    Json renamed_long = kRecordingDraft;
    renamed_long["draft"]["rawEvents"] = events(0, 500);
    Json with_events = kRecordingDraft;
    with_events["recording"] = grouped(events(0, 40));
    const Case cases[] = {
        {"appended events",
         [](UnsavedRecording& page) { ASSERT_TRUE(page.keep_recorded_events(tail(1, 0, 40))); }, with_events},
        {"a new record", [&](UnsavedRecording& page) { page.keep(renamed_long); }, renamed_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        UnsavedRecording page;
        page.set_grouping(kGrouping);
        std::vector<std::optional<std::string>> told;
        page.set_safety_told([&](const std::optional<std::string>& failure) { told.push_back(failure); });
        page.keep(kRecordingDraft);
        write(store, page);
        const auto size = std::filesystem::file_size(draft_file(store));
        c.change(page);
        {
            FileSizeLimit full(size + 64);
            for (int attempt = 0; attempt < 3; ++attempt) {
                auto written = write_unsaved_recording(store.environment(), page, kClock, {});
                EXPECT_FALSE(written.has_value());
            }
        }
        EXPECT_EQ(told, (std::vector<std::optional<std::string>>{std::string("File too large")}));
        EXPECT_EQ(page.failure(), std::optional<std::string>("File too large"));
        EXPECT_FALSE(std::filesystem::exists(draft_file(store).parent_path() / "unsaved-recording.tmp"));

        write(store, page);
        EXPECT_EQ(told.size(), 2u);
        EXPECT_EQ(told.back(), std::nullopt);
        EXPECT_EQ(page.failure(), std::nullopt);
        EXPECT_EQ(read_back(store), c.read);
    }
}

// A draft the store would take as a macro is kept, whatever the old 10 MB limit of recovery files said.
TEST(UnsavedRecording, ALongRecordingIsKept) {
    StoreFixture store;
    Json draft = kDraft;
    auto& events = draft["draft"]["rawEvents"];
    events = Json::array();
    for (int index = 0; index < 240000; ++index)
        events.push_back(Json{{"time", index}, {"type", 5}, {"x", 1234.5}, {"y", 678.25}, {"flags", 0}});
    UnsavedRecording page;
    page.keep(draft);
    write(store, page);
    ASSERT_GT(std::filesystem::file_size(draft_file(store)), std::size_t(12) << 20);
    UnsavedRecording next;
    auto taken = take_unsaved_recording(store.environment(), next, kClock, {});
    ASSERT_TRUE(taken.has_value()) << taken.error();
    EXPECT_EQ(taken->record, draft);
}

// What lies in the draft's place and cannot be read as a draft is moved aside under its name with the time,
// told once, and the next draft is written where it can be written.
TEST(UnsavedRecording, WhatCannotBeReadIsMovedAsideToldOnceAndWrittenPast) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const auto text = [](std::string contents) {
        return [contents](const std::filesystem::path& path) {
            std::ofstream(path, std::ios::binary) << contents;
        };
    };
    const Case cases[] = {
        {"truncated", text(R"({"mode":"add","draft":{"id":"d1","na)")},
        {"binary", text(std::string("\x89PNG\r\n\x1a\n\0\0\xff", 12))},
        {"empty", text("")},
        {"not a draft", text(R"({"mode":"add","steps":[1,2]})")},
        {"nested a million deep", text(std::string(1000000, '[') + std::string(1000000, ']'))},
        {"a directory", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
        {"a FIFO", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a symbolic link",
         [](const std::filesystem::path& path) { std::filesystem::create_symlink("/etc/hostname", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        const auto path = draft_file(store);
        std::filesystem::create_directories(path.parent_path());
        c.make(path);
        const auto aside = path.parent_path() / "unsaved-recording-20261216-134712.unreadable";

        UnsavedRecording start;
        auto taken = take_unsaved_recording(store.environment(), start, kClock, {});
        ASSERT_TRUE(taken.has_value()) << taken.error();
        EXPECT_EQ(taken->record, Json());
        EXPECT_EQ(taken->unreadable, aside);
        EXPECT_FALSE(start.holding());
        std::error_code error;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside, error)));
        // Told once: the next start finds nothing.
        UnsavedRecording next_start;
        auto again = take_unsaved_recording(store.environment(), next_start, kClock, {});
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(again->unreadable, std::nullopt);

        next_start.keep(kDraft);
        write(store, next_start);
        EXPECT_EQ(on_disk(store), kDraft);
    }
}

// A directory or FIFO that appears in the draft's place while the application runs does not stop the draft
// from being kept.
TEST(UnsavedRecording, AThingInTheDraftsPlaceIsMovedAsideAtTheWrite) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"a directory", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
        {"a FIFO", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        std::filesystem::create_directories(draft_file(store).parent_path());
        c.make(draft_file(store));
        UnsavedRecording page;
        page.keep(kDraft);
        write(store, page);
        EXPECT_EQ(on_disk(store), kDraft);
    }
}

}  // namespace
}  // namespace pelliquart
