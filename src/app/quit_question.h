// Whether a quit by the user (the menu, Ctrl+Q, the tray) may end the application at once, or must first let
// the main page ask about recorded steps that no save has kept or an open editor's changes. The page has a
// bounded time to say that it asks; once it does, the user's answer decides. Nothing here ever holds a quit
// for good: a page that does not answer in time, a second quit while a question is open, or no page at all
// quits at once, and the steps are then put aside for the next start instead of being asked about.
#pragma once

#include <cstdint>
#include <mutex>

namespace pelliquart {

enum class QuitStep {
    Quit,  // end the application now
    Ask,   // have the page ask, and start the time it has to say that it does
    Wait,  // nothing to do now
};

// What the page says to a quit request.
enum class PageQuitAnswer {
    Asking,  // the question is on screen: the user's answer decides
    Stay,    // the user keeps the steps: no quit
    Quit,    // the user lets the steps go, or there were none left to ask about
};

class QuitQuestion {
  public:
    struct Request {
        QuitStep step;
        std::uint64_t question;  // names the question an Ask opened, for its deadline
    };

    // A quit by the user. `unsaved`: recorded steps that no save has kept are held, or the main page has an
    // editor open whose changes it asks about; `page`: the main page is there to ask.
    Request requested(bool unsaved, bool page);
    QuitStep answered(PageQuitAnswer answer);
    // The page's time to say that it asks has passed for `question`.
    QuitStep deadline_passed(std::uint64_t question);
    // The page that was asked is gone (reloaded, its window closed): nobody is left to answer, and the
    // application stays as it was; a later quit asks again. Answers whether a question was open.
    bool page_gone();

  private:
    enum class Phase { None, AwaitingPage, Asking };
    std::mutex mutex_;
    Phase phase_ = Phase::None;
    std::uint64_t question_ = 0;
};

}  // namespace pelliquart
