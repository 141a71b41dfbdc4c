/*
 * Checks that RunOutbox hands posts to its delivery callback in order without blocking the poster,
 * that a callback throwing on one post still lets later posts through, and that leaving the
 * outbox's scope delivers everything still queued.
 */
#include "runs/run_outbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace pelliquart::runs {
namespace {

// Builds an Event post carrying the given name and an empty JSON object payload.
RunPost event(std::string name) {
    return {RunPost::Kind::Event, std::move(name), "{}"};
}

TEST(RunOutbox, DeliversInOrderWithoutHoldingUpTheSender) {
    std::mutex mutex;
    std::vector<std::string> delivered;
    std::promise<void> release;
    auto released = release.get_future().share();
    {
        RunOutbox outbox([&](const RunPost& post) {
            if (post.name == "first") released.wait();  // a pages' side that hangs
            if (post.name == "throws") throw std::runtime_error("emit failed");
            std::lock_guard lock(mutex);
            delivered.push_back(post.name);
        });
        const auto before = std::chrono::steady_clock::now();
        for (const char* name : {"first", "second", "throws", "third"})
            outbox.post(event(name));
        // Posting never waited for the hung delivery.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
        {
            std::lock_guard lock(mutex);
            // "first" is still blocked on the shared future, so nothing queued behind it can have
            // been delivered yet.
            EXPECT_TRUE(delivered.empty());
        }
        // Unblocks "first" so the outbox can drain its queue as it goes out of scope.
        release.set_value();
    }  // closing delivers what is queued
    // "throws" is absent, yet "third" after it still arrives.
    EXPECT_EQ(delivered, (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
}  // namespace pelliquart::runs
