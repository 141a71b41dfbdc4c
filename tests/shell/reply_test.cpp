/*
 * Tests Reply's rule that its callback gets exactly one answer, whether the reply is resolved,
 * rejected, moved, replaced or destroyed unanswered. When the callback throws while taking an
 * answer, it is given an error answer instead. No exception leaves the reply, even when that error
 * answer also throws.
 */
#include "shell/reply.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace pelliquart::shell {
namespace {

TEST(Reply, AnswersExactlyOnceEvenWhenDroppedOrAnsweredTwice) {
    std::vector<Reply::Answer> answers;
    auto record = [&answers](Reply::Answer answer) { answers.push_back(std::move(answer)); };
    {
        Reply twice(record);
        twice.resolve("1");
        // Ignored: after the first answer the reply is no longer pending, so the "late" rejection
        // never reaches the callback.
        twice.reject("late");
        EXPECT_FALSE(twice.pending());
    }
    {
        Reply dropped(record);
        // Only one dropped answer comes from this pair, from whichever handle ends up holding the
        // callback.
        Reply moved = std::move(dropped);  // the moved-from handle no longer answers
    }
    {
        Reply replaced(record);
        replaced = Reply(record);  // the replaced handle answers as dropped
        replaced.resolve("2");
    }
    // In order: "1" from twice, dropped from the moved pair, dropped from the handle that the
    // assignment replaced, then "2".
    const std::vector<Reply::Answer> expected = {"1", std::unexpected(std::string(Reply::dropped_text)),
                                                 std::unexpected(std::string(Reply::dropped_text)), "2"};
    EXPECT_EQ(answers, expected);
}

// A callback that fails while it builds what it sends (out of memory, say) still ends the call: it is given
// an error answer instead, and nothing escapes the reply, not even from its destructor.
TEST(Reply, AnAnswerThatCannotBeDeliveredBecomesAnErrorAnswer) {
    const std::string undeliverable = std::string(Reply::undeliverable_text) + ": out of room";
    enum class Fails { OnValues, Always, Never };
    enum class Given { Value, Error, Dropped };
    struct Case {
        const char* name;
        Fails fails;
        Given given;
        std::vector<Reply::Answer> delivered;
    };
    // For OnValues, the value "1" throws, and the error answer that follows gets through as
    // "<undeliverable_text>: out of room". For Always, even that error answer throws, so nothing
    // is recorded.
    const std::vector<Case> cases = {
        {"a value that cannot be sent", Fails::OnValues, Given::Value, {std::unexpected(undeliverable)}},
        {"an error that can", Fails::OnValues, Given::Error, {std::unexpected(std::string("broke"))}},
        {"a drop that can",
         Fails::OnValues,
         Given::Dropped,
         {std::unexpected(std::string(Reply::dropped_text))}},
        {"nothing can be sent", Fails::Always, Given::Value, {}},
        {"nothing can be sent, dropped", Fails::Always, Given::Dropped, {}},
        {"everything can", Fails::Never, Given::Value, {"1"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Reply::Answer> delivered;
        {
            Reply reply([&](Reply::Answer answer) {
                // Errors pass under OnValues, so a fallback error answer is delivered.
                if (test.fails == Fails::Always || (test.fails == Fails::OnValues && answer.has_value()))
                    throw std::runtime_error("out of room");
                delivered.push_back(std::move(answer));
            });
            if (test.given == Given::Value) reply.resolve("1");
            if (test.given == Given::Error) reply.reject("broke");
            // A dropped reply answers only when it is destroyed, so pending is not checked in that
            // case.
            if (test.given != Given::Dropped) {
                EXPECT_FALSE(reply.pending());
            }
        }
        // Checked outside the block, so the destructor's drop answer, if any, is included. An
        // Always case reaching this line shows that nothing escaped.
        EXPECT_EQ(delivered, test.delivered);
    }
}

}  // namespace
}  // namespace pelliquart::shell
