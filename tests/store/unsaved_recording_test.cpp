#include "store/unsaved_recording.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
const std::string kSoFar = R"({"events":[{"time":0,"type":10}],"groupedEvents":[{"id":"g1"}]})";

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
    EXPECT_FALSE(page.keep_recording_so_far(kSoFar));
    page.keep(kDraft);
    EXPECT_FALSE(page.keep_recording_so_far(kSoFar));
    page.keep(kRecordingDraft);
    EXPECT_TRUE(page.recording());
    ASSERT_TRUE(page.keep_recording_so_far(kSoFar));
    write(store, page);
    Json expected = kRecordingDraft;
    expected["recording"] = Json::parse(kSoFar);
    EXPECT_EQ(on_disk(store), expected);

    // A name typed while recording keeps the recording so far.
    Json renamed = kRecordingDraft;
    renamed["draft"]["name"] = "Monthly";
    page.keep(renamed);
    write(store, page);
    expected["draft"]["name"] = "Monthly";
    EXPECT_EQ(on_disk(store), expected);

    UnsavedRecording next;
    auto taken = take_unsaved_recording(store.environment(), next, kClock, {});
    ASSERT_TRUE(taken.has_value()) << taken.error();
    EXPECT_EQ(taken->record, expected);

    page.keep(kDraft);
    write(store, page);
    EXPECT_EQ(on_disk(store), kDraft);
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
