#include "shell/reply.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelliquart::shell {
namespace {

TEST(Reply, AnswersExactlyOnceEvenWhenDroppedOrAnsweredTwice) {
    std::vector<Reply::Answer> answers;
    auto record = [&answers](Reply::Answer answer) { answers.push_back(std::move(answer)); };
    {
        Reply twice(record);
        twice.resolve("1");
        twice.reject("late");
        EXPECT_FALSE(twice.pending());
    }
    {
        Reply dropped(record);
        Reply moved = std::move(dropped);  // the moved-from handle no longer answers
    }
    {
        Reply replaced(record);
        replaced = Reply(record);  // the replaced handle answers as dropped
        replaced.resolve("2");
    }
    const std::vector<Reply::Answer> expected = {"1", std::unexpected(std::string(Reply::dropped_text)),
                                                 std::unexpected(std::string(Reply::dropped_text)), "2"};
    EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace pelliquart::shell
