// The compact click type: shared names and texts of its own copy, move and compare as the texts they hold.
#include "model/click_type.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelliquart {
namespace {

TEST(ClickType, CopiesMovesAndAssignmentsKeepTheirText) {
    // A shared name and texts that are not one, each through every way a value changes hands: a shallow copy
    // of a text of its own would be freed twice, and a moved-from value must not free what it gave away.
    for (const std::string text : {"left", "middle", "say \"hi\"\n", ""}) {
        SCOPED_TRACE(text);
        const ClickType original(text);
        ASSERT_TRUE(original.has_value());
        EXPECT_EQ(*original, text);

        ClickType copy(original);
        EXPECT_EQ(copy, original);
        ClickType moved(std::move(copy));
        EXPECT_FALSE(copy.has_value());
        EXPECT_EQ(*moved, text);

        ClickType assigned = "right";
        assigned = original;
        EXPECT_EQ(*assigned, text);
        assigned = std::move(moved);
        EXPECT_EQ(*assigned, text);
        assigned = std::nullopt;
        EXPECT_FALSE(assigned.has_value());

        // Events are copied and moved in lists that grow.
        std::vector<ClickType> list(3, original);
        list.push_back(original);
        list.resize(20);
        EXPECT_EQ(list[3], original);
        EXPECT_FALSE(list[19].has_value());
    }
}

TEST(ClickType, ComparesByText) {
    struct Case {
        const char* name;
        ClickType a;
        ClickType b;
        bool equal;
    };
    const Case cases[] = {
        {"both absent", {}, {}, true},
        {"absent and empty text", {}, ClickType(""), false},
        {"same shared name", "left", "left", true},
        {"different names", "left", "right", false},
        {"same text of its own", "Left ", "Left ", true},
        {"shared name and other text", "left", "Left", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    }
}

}  // namespace
}  // namespace pelliquart
