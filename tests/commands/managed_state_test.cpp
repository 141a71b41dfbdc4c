/*
 * Checks that ManagedState holds one shared value per type: a second manage of the same type
 * returns false and keeps the first pointer, other types are stored independently, and get for an
 * unmanaged type returns nullptr.
 */
#include "commands/managed_state.h"

#include <gtest/gtest.h>

#include <string>

namespace pelliquart {
namespace {

struct Counter {
    int value;
};

TEST(ManagedState, KeepsTheFirstValueOfEachTypeAndAnswersNullForOthers) {
    ManagedState state;
    EXPECT_EQ(state.get<Counter>(), nullptr);

    auto first = std::make_shared<Counter>(Counter{1});
    EXPECT_TRUE(state.manage(first));
    EXPECT_FALSE(state.manage(std::make_shared<Counter>(Counter{2})));
    EXPECT_TRUE(state.manage(std::make_shared<std::string>("text")));

    EXPECT_EQ(state.get<Counter>(), first);
    EXPECT_EQ(state.get<Counter>()->value, 1);
    EXPECT_EQ(*state.get<std::string>(), "text");
    EXPECT_EQ(state.get<int>(), nullptr);
}

}  // namespace
}  // namespace pelliquart
