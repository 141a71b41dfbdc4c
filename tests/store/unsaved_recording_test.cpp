#include "store/unsaved_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store_fixture.h"

namespace pelliquart {
namespace {

using testing::StoreFixture;

const Json kDraft =
    Json::parse(R"({"mode":"add","draft":{"id":"d1","name":"Invoice","groupedEvents":[{"id":"s1"}]}})");

std::filesystem::path recovery_file(const StoreFixture& store) {
    return store.data_directory() / "recovery" / "unsaved-recording.json";
}

// A quit puts aside what the page last sent; the next start takes it once, and holds it again so that a quit
// before the user has answered keeps it once more.
TEST(UnsavedRecording, PutAsideAtQuitAndOfferedOnceAtTheNextStart) {
    struct Case {
        const char* name;
        std::vector<Json> sent;  // what the page sent, in order
        bool written;
    };
    const Case cases[] = {
        {"steps held", {kDraft}, true},
        {"nothing sent", {}, false},
        {"steps saved afterwards", {kDraft, Json()}, false},
        {"steps changed afterwards", {Json::parse(R"({"draft":{"id":"old"}})"), kDraft}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        UnsavedRecording quitting;
        for (const auto& draft : c.sent)
            quitting.keep(draft);
        auto kept = put_aside_unsaved_recording(store.environment(), quitting, {});
        ASSERT_TRUE(kept.has_value()) << kept.error();
        EXPECT_EQ(*kept, c.written);
        EXPECT_EQ(std::filesystem::exists(recovery_file(store)), c.written);

        UnsavedRecording next_start;
        auto taken = take_unsaved_recording(store.environment(), next_start, {});
        ASSERT_TRUE(taken.has_value()) << taken.error();
        EXPECT_EQ(*taken, c.written ? kDraft : Json());
        EXPECT_FALSE(std::filesystem::exists(recovery_file(store)));
        EXPECT_EQ(next_start.held(), c.written ? std::optional<Json>(kDraft) : std::nullopt);
        // Offered once: a page that starts again finds only what this process holds.
        next_start.keep(Json());
        EXPECT_EQ(take_unsaved_recording(store.environment(), next_start, {}), Json());
    }
}

TEST(UnsavedRecording, AnUnreadableFileIsAnErrorAndStaysForALook) {
    StoreFixture store;
    UnsavedRecording holder;
    std::filesystem::create_directories(recovery_file(store).parent_path());
    std::ofstream(recovery_file(store)) << "{ not json";
    auto taken = take_unsaved_recording(store.environment(), holder, {});
    ASSERT_FALSE(taken.has_value());
    EXPECT_TRUE(taken.error().starts_with("Failed to parse data: ")) << taken.error();
    EXPECT_TRUE(std::filesystem::exists(recovery_file(store)));
    EXPECT_EQ(holder.held(), std::nullopt);
}

}  // namespace
}  // namespace pelliquart
