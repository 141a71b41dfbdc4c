/*
 * Tests the recovery-file store: name validation, saving JSON values as sorted, indented files in
 * the store's recovery folder and loading them back, the caps on both the value and the file, what
 * happens with links, FIFOs and oversized files planted in the folder, and age-based cleanup. Each
 * test builds its own StoreFixture and works inside its data directory, so no test sees another's
 * files. Saves, loads and cleanup all take the fixture's environment, and cleanup also takes a
 * clock so that file ages can be set exactly.
 */
#include "store/recovery_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

#include "store/file_io.h"
#include "store_fixture.h"

namespace pelliquart {
namespace {

using namespace std::chrono;
using testing::StoreFixture;

TEST(RecoveryFiles, NameRules) {
    // Each "€" is three bytes in UTF-8, so this name is 100 characters but 300 bytes; it passes,
    // so the 100 limit counts characters, and one more character makes it too long.
    std::string hundred_three_byte;
    for (int i = 0; i < 100; ++i)
        hundred_three_byte += "€";
    // expected is nullopt for a name that passes, else the exact message
    // validate_recovery_filename must return.
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    // Order matters here: " .. " reports the reserved name rather than whitespace, an inner tab is
    // a control character while a trailing tab reports whitespace, and with both a separator and a
    // colon present the one that comes first in the name decides the message.
    const Case cases[] = {
        {"crash-1700000000000", std::nullopt},
        {"...", std::nullopt},
        {"a.json", std::nullopt},
        {"inner space", std::nullopt},
        {hundred_three_byte, std::nullopt},
        {"", "Filename cannot be empty"},
        {"   ", "Filename cannot be empty"},
        {"\u3000\u2003", "Filename cannot be empty"},
        {hundred_three_byte + "x", "Filename too long (max 100 characters)"},
        {".", "Filename cannot be a reserved name ('.' or '..')"},
        {"..", "Filename cannot be a reserved name ('.' or '..')"},
        {" .. ", "Filename cannot be a reserved name ('.' or '..')"},
        {std::string("a\0b", 3), "Filename cannot contain null bytes"},
        {"a\tb", "Filename cannot contain control characters"},
        {"a\x7f", "Filename cannot contain control characters"},
        {"a\u0085b", "Filename cannot contain control characters"},
        {"a/b:c", "Filename cannot contain path separators ('/' or '\\')"},
        {"a\\b", "Filename cannot contain path separators ('/' or '\\')"},
        {"a:b/c", "Filename cannot contain colon (':')"},
        {"../etc/passwd", "Filename cannot contain path separators ('/' or '\\')"},
        {" crash-1", "Filename cannot have leading or trailing whitespace"},
        {"crash-1\t", "Filename cannot have leading or trailing whitespace"},
        {"crash-1\u00a0", "Filename cannot have leading or trailing whitespace"},
    };
    for (const auto& c : cases) {
        // All cases share one EXPECT line, so the trace names the case that failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_recovery_filename(c.name), c.expected);
    }
}

// Binary mode keeps the bytes exactly as written, newlines included, so the text can be compared
// byte for byte.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RecoveryFiles, SavedValuesLoadBackWithSortedKeys) {
    StoreFixture store;
    const auto folder = store.data_directory() / "recovery";
    ASSERT_TRUE(
        save_emergency_data(store.environment(), "crash-1", Json::parse(R"({"b":1,"a":[],"c":{}})"), {})
            .has_value());
    // Keys come out sorted, with two-space indent and no final newline, although they were given
    // as b, a, c.
    EXPECT_EQ(file_text(folder / "crash-1.json"), "{\n  \"a\": [],\n  \"b\": 1,\n  \"c\": {}\n}");
    // Saving again under the same name replaces the file; the directory count below then shows the
    // write left no temporary file beside it.
    ASSERT_TRUE(
        save_emergency_data(store.environment(), "crash-1", Json::parse("[1,\"x\"]"), {}).has_value());
    EXPECT_EQ(load_emergency_data(store.environment(), "crash-1", {}), Json::parse("[1,\"x\"]"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary file left

    // ".json" is appended even to a name that already ends in it, and a null value saves and loads
    // back as JSON null.
    ASSERT_TRUE(save_emergency_data(store.environment(), "a.json", nullptr, {}).has_value());
    EXPECT_TRUE(std::filesystem::exists(folder / "a.json.json"));
    EXPECT_EQ(load_emergency_data(store.environment(), "a.json", {}), Json(nullptr));
    // A name made only of dots is allowed when it is neither "." nor "..", giving "....json".
    ASSERT_TRUE(save_emergency_data(store.environment(), "...", 1, {}).has_value());
    EXPECT_TRUE(std::filesystem::exists(folder / "....json"));

    // A load takes the name without its extension, and an absent file yields exactly this message.
    EXPECT_EQ(load_emergency_data(store.environment(), "never", {}),
              std::unexpected(std::string("File not found")));
    // A lone "{" cannot be parsed; the load passes on the parser's text after a fixed prefix.
    std::ofstream(folder / "broken.json") << "{";
    auto broken = load_emergency_data(store.environment(), "broken", {});
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().starts_with("Failed to parse data: ")) << broken.error();
}

TEST(RecoveryFiles, SizeLimitCountsTheCompactText) {
    StoreFixture store;
    // A string of n bytes is n + 2 bytes of JSON text.
    const std::string at_limit(kMaxRecoveryDataBytes - 2, 'x');
    // The compact text of at_limit is exactly kMaxRecoveryDataBytes and is accepted; one byte more
    // is refused, so the cap is inclusive and counts the compact form, not the indented file.
    EXPECT_TRUE(save_emergency_data(store.environment(), "big", at_limit, {}).has_value());
    auto over = save_emergency_data(store.environment(), "bigger", at_limit + "x", {});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "Data too large (max 10MB)");
    // A refused save writes nothing, not even a partial file.
    EXPECT_FALSE(std::filesystem::exists(store.data_directory() / "recovery" / "bigger.json"));
}

// Nested a hundred levels deep, a few hundred kilobytes of JSON take more room as a file than any load
// reads: the save refuses what it could not load back.
TEST(RecoveryFiles, AValueWhoseFileALoadWouldRefuseIsNotSaved) {
    StoreFixture store;
    // Trace: 99 wraps give 100 nested arrays, so each of the 210,000 zeros sits on its own line
    // under 200 spaces of indent, about 42 million bytes of file for about 420 thousand bytes of
    // compact text.
    Json deep(std::vector<int>(210'000, 0));
    for (int level = 1; level < 100; ++level)
        deep = Json::array({std::move(deep)});
    auto saved = save_emergency_data(store.environment(), "deep", deep, {});
    ASSERT_FALSE(saved.has_value());
    // The refusal uses the same size message even though the compact text is within
    // kMaxRecoveryDataBytes.
    EXPECT_EQ(saved.error(), "Data too large (max 10MB)");
    EXPECT_FALSE(std::filesystem::exists(store.data_directory() / "recovery" / "deep.json"));
}

TEST(RecoveryFiles, AValueAtTheLimitLoadsBackThoughItsFileIsLarger) {
    StoreFixture store;
    // Four million zeros: eight megabytes of compact JSON, about twenty of pretty file.
    const Json zeros(std::vector<int>(4'000'000, 0));
    // Each zero is two bytes compact ("0,") but five in the file (two spaces of indent, the digit,
    // a comma and a newline), so 4,000,000 zeros make about 20 million bytes.
    ASSERT_TRUE(save_emergency_data(store.environment(), "zeros", zeros, {}).has_value());
    // The file is larger than kMaxRecoveryDataBytes yet loads back, so the load's cap on file
    // bytes is above the cap on the value.
    EXPECT_GT(std::filesystem::file_size(store.data_directory() / "recovery" / "zeros.json"),
              kMaxRecoveryDataBytes);
    EXPECT_EQ(load_emergency_data(store.environment(), "zeros", {}), zeros);
}

TEST(RecoveryFiles, WhatLiesInTheFolderIsNeitherFollowedNorWaitedOn) {
    StoreFixture store;
    testing::TemporaryDirectory outside;
    // victim lies outside the recovery folder; after every case its text and its 0644 mode must be
    // unchanged.
    const auto victim = outside.path() / "victim.json";
    const std::string victim_text = "{\"outside\": true}";
    { std::ofstream(victim) << victim_text; }
    ::chmod(victim.c_str(), 0644);
    auto folder = get_recovery_dir(store.environment());
    ASSERT_TRUE(folder.has_value()) << folder.error();
    // A load through a link fails with the system's ELOOP text instead of reading the target,
    // whether that is a file or an endless device.
    const std::string no_links = "Failed to read file: " + system_error_text(ELOOP);
    const std::string too_large = "Failed to read file: the file holds more than " +
                                  std::to_string(kMaxRecoveryDataBytes) + " bytes of JSON";
    // Returns a deferred action, so each link is made inside the loop just before its own case
    // runs.
    const auto link = [](std::filesystem::path target, std::filesystem::path at) {
        return [target, at] { std::filesystem::create_symlink(target, at); };
    };
    struct Case {
        std::string name;
        std::function<void()> plant;
        std::string filename;
        bool save;  // else a load
        std::expected<Json, std::string> expected;
    };
    // Each case uses its own letter, so what an earlier case planted in the shared folder never
    // meets a later one.
    const Case cases[] = {
        {"a link as the temporary file", link(victim, *folder / "a.tmp"), "a", true, Json(nullptr)},
        {"a link as the recovery file", link(victim, *folder / "b.json"), "b", true, Json(nullptr)},
        {"a link to a file outside", link(victim, *folder / "c.json"), "c", false, std::unexpected(no_links)},
        {"a link to /dev/zero", link("/dev/zero", *folder / "d.json"), "d", false, std::unexpected(no_links)},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo((*folder / "e.json").c_str(), 0600), 0); }, "e", false,
         std::unexpected(std::string("Failed to read file: not a regular file"))},
        {"a file larger than any save",
         [&] {
             // The file is kMaxRecoveryDataBytes + 2 bytes, small enough to be read and parsed,
             // but its compact JSON is two bytes over the cap, so the error speaks of bytes of
             // JSON.
             std::ofstream(*folder / "f.json") << "\"" << std::string(kMaxRecoveryDataBytes, 'x') << "\"";
         },
         "f", false, std::unexpected(too_large)},
        {"a file of blanks",
         [&] {
             // The blanks alone fill the file cap and "null" takes the file four bytes past it, so
             // the load stops on file size before parsing and the message speaks of plain bytes.
             std::ofstream(*folder / "g.json")
                 << std::string(kMaxRecoveryDataBytes * kFileBytesPerJsonByte, ' ') << "null";
         },
         "g", false,
         std::unexpected("Failed to read file: the file holds more than " +
                         std::to_string(kMaxRecoveryDataBytes * kFileBytesPerJsonByte) + " bytes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the FIFO the load has to return an error rather than block on opening it, which
        // would hang the test.
        c.plant();
        if (c.save) {
            const Json value = {{"saved", c.filename}};
            // A save over a planted link must succeed as well.
            EXPECT_TRUE(save_emergency_data(store.environment(), c.filename, value, {}).has_value());
            // The save replaced the link itself and wrote a private file of its own.
            const auto target = *folder / (c.filename + ".json");
            // symlink_status does not follow links, so a regular file here means the link itself
            // was replaced rather than written through.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
            EXPECT_EQ(load_emergency_data(store.environment(), c.filename, {}), value);
        } else {
            EXPECT_EQ(load_emergency_data(store.environment(), c.filename, {}), c.expected);
        }
        // Checked after every case, so a write through any link fails the very case that planted
        // it.
        EXPECT_EQ(file_text(victim), victim_text);
        EXPECT_EQ(std::filesystem::status(victim).permissions(), std::filesystem::perms(0644));
    }
}

TEST(RecoveryFiles, CleanupRemovesOnlyOldRecoveryFiles) {
    StoreFixture store;
    // A fixed now, handed to cleanup as its clock, makes each file's age exactly the offset listed
    // below.
    const auto now = sys_days(year(2024) / 6 / 1) + hours(12);
    const auto folder = store.data_directory() / "recovery";
    std::filesystem::create_directories(folder);
    struct File {
        const char* name;
        seconds age;
        bool removed;
    };
    // Four go: a.json, c.tmp, the eight-day .unreadable file and past-edge.json. Kept are younger
    // files, other extensions (matched case-sensitively, as d.JSON shows), a file exactly at
    // kRecoveryMaxAgeSeconds since only older ones go, and the unsaved-recording .json files at
    // any age.
    const File files[] = {
        {"a.json", hours(24 * 8), true},
        {"b.json", hours(24 * 6), false},
        // What a failed write left, and files set aside because they could not be read: both may hold
        // recorded keystrokes.
        {"c.tmp", hours(24 * 8), true},
        {"unsaved-recording.tmp", hours(24 * 6), false},
        {"unsaved-recording-20240520-101010.unreadable", hours(24 * 8), true},
        {"unsaved-recording-20240528-101010.unreadable", hours(24 * 3), false},
        {"c.bak", hours(24 * 8), false},
        {"d.JSON", hours(24 * 8), false},
        {"edge.json", seconds(kRecoveryMaxAgeSeconds), false},
        {"past-edge.json", seconds(kRecoveryMaxAgeSeconds + 1), true},
        // It may hold the only copy of a recording, offered until the user answers.
        {"unsaved-recording.json", hours(24 * 30), false},
        // Set aside while it waited for an answer: the same.
        {"unsaved-recording-20240501-120000.json", hours(24 * 30), false},
        {"unsaved-recording-20240501-120000-2.json", hours(24 * 30), false},
    };
    for (const auto& file : files) {
        const auto path = folder / file.name;
        std::ofstream(path) << "{}";
        const auto time = system_clock::to_time_t(now - file.age);
        // Access and modification times are both set to now minus the age.
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // now is captured by reference; this lambda is the only clock cleanup reads.
    auto removed = cleanup_old_recovery_files(store.environment(), [&now] { return now; }, {});
    ASSERT_TRUE(removed.has_value()) << removed.error();
    EXPECT_EQ(*removed, 4u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(std::filesystem::exists(folder / file.name), !file.removed);
    }
    // A store with no files gives zero removed under the real clock, not an error.
    StoreFixture fresh;
    EXPECT_EQ(cleanup_old_recovery_files(fresh.environment(), system_now, {}), 0u);
}

}  // namespace
}  // namespace pelliquart
