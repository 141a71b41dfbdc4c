/*
 * Drives QuitQuestion through scripts of happenings and checks the QuitStep each one yields. The
 * loop dispatches each happening to requested, answered, page_gone or deadline_passed. It records
 * the question ids handed out on Ask, so that a deadline can name an earlier question. Each case
 * gets a fresh QuitQuestion, so state carries over only between steps of the same script.
 */
#include "app/quit_question.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace pelliquart {
namespace {

// One thing that happens to a quit question, and the step it must give.
struct Quit {
    // Whether recorded steps wait unsaved; false quits without asking.
    bool unsaved = true;
    // Whether there is a page to ask; false also quits at once.
    bool page = true;
};
struct Answer {
    // The page's reply, passed to answered().
    PageQuitAnswer answer;
};
struct Deadline {
    int question_back = 0;  // 0: the latest question's deadline; 1: the one before it
};
// The page that was asked went away (reloaded, its window closed), with its question open or not; nothing is
// left to do then.
struct PageGone {
    // The value page_gone() must return: whether a question was open when the page went away.
    bool question_open = true;
};
using Happening = std::variant<Quit, Answer, Deadline, PageGone>;

struct Case {
    const char* name;
    // Happenings run in order against one QuitQuestion, and each pair's step is compared after its
    // happening.
    std::vector<std::pair<Happening, QuitStep>> script;
};

TEST(QuitQuestion, AsksOnlyAboutUnsavedStepsAndNeverHoldsAQuit) {
    const Case cases[] = {
        {"nothing unsaved quits at once", {{Quit{false, true}, QuitStep::Quit}}},
        {"no page to ask quits at once", {{Quit{true, false}, QuitStep::Quit}}},
        {"the user quits",
         {{Quit{}, QuitStep::Ask},
          {Answer{PageQuitAnswer::Asking}, QuitStep::Wait},
          {Answer{PageQuitAnswer::Quit}, QuitStep::Quit}}},
        {"the user keeps the steps, then quits again and is asked again",
         {{Quit{}, QuitStep::Ask},
          {Answer{PageQuitAnswer::Asking}, QuitStep::Wait},
          {Answer{PageQuitAnswer::Stay}, QuitStep::Wait},
          {Quit{}, QuitStep::Ask}}},
        {"the page found nothing left to ask about",
         {{Quit{}, QuitStep::Ask}, {Answer{PageQuitAnswer::Quit}, QuitStep::Quit}}},
        {"a page that does not answer in time", {{Quit{}, QuitStep::Ask}, {Deadline{}, QuitStep::Quit}}},
        {"a page that asks in time is not hurried",
         {{Quit{}, QuitStep::Ask},
          {Answer{PageQuitAnswer::Asking}, QuitStep::Wait},
          {Deadline{}, QuitStep::Wait}}},
        {"a second quit while the question is open",
         {{Quit{}, QuitStep::Ask},
          {Answer{PageQuitAnswer::Asking}, QuitStep::Wait},
          {Quit{}, QuitStep::Quit}}},
        {"a second quit before the page answered", {{Quit{}, QuitStep::Ask}, {Quit{}, QuitStep::Quit}}},
        {"an earlier question's deadline does not end a later one",
         {{Quit{}, QuitStep::Ask},
          {Answer{PageQuitAnswer::Stay}, QuitStep::Wait},
          {Quit{}, QuitStep::Ask},
          {Deadline{1}, QuitStep::Wait},
          {Deadline{0}, QuitStep::Quit}}},
        {"the page goes away with its question open: nothing quits, and a later quit asks again",
         {{Quit{}, QuitStep::Ask},
          {Answer{PageQuitAnswer::Asking}, QuitStep::Wait},
          {PageGone{}, QuitStep::Wait},
          {Quit{}, QuitStep::Ask}}},
        {"the page goes away before it said that it asks: its deadline quits nothing",
         {{Quit{}, QuitStep::Ask}, {PageGone{}, QuitStep::Wait}, {Deadline{}, QuitStep::Wait}}},
        {"a page that goes away with no question open",
         {{Quit{}, QuitStep::Ask},
          {Answer{PageQuitAnswer::Stay}, QuitStep::Wait},
          {PageGone{false}, QuitStep::Wait}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuitQuestion question;
        std::vector<std::uint64_t> asked;
        for (std::size_t i = 0; i < c.script.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& [happening, expected] = c.script[i];
            // Wait is the default, so a PageGone happening, which checks page_gone's return
            // instead, is compared against Wait; the scripts list Wait for it.
            QuitStep step = QuitStep::Wait;
            if (const auto* quit = std::get_if<Quit>(&happening)) {
                const auto request = question.requested(quit->unsaved, quit->page);
                // Only an Ask hands out an id worth keeping; other requests push nothing, so
                // Deadline{1} names the Ask before the last one.
                if (request.step == QuitStep::Ask) asked.push_back(request.question);
                step = request.step;
            } else if (const auto* answer = std::get_if<Answer>(&happening)) {
                step = question.answered(answer->answer);
            } else if (const auto* gone = std::get_if<PageGone>(&happening)) {
                EXPECT_EQ(question.page_gone(), gone->question_open);
            } else {
                const auto back = static_cast<std::size_t>(std::get<Deadline>(happening).question_back);
                // Guards the index: Deadline{1} needs at least two asks recorded, or asked.size()
                // - 1 - back would wrap around.
                ASSERT_GT(asked.size(), back);
                // Picks from the end: with asks [a, b], back 0 gives b and back 1 gives a, the
                // stale deadline that must yield Wait.
                step = question.deadline_passed(asked[asked.size() - 1 - back]);
            }
            EXPECT_EQ(step, expected);
        }
    }
}

}  // namespace
}  // namespace pelliquart
