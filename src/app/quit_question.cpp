#include "app/quit_question.h"

#include <utility>

namespace pelliquart {

QuitQuestion::Request QuitQuestion::requested(bool unsaved, bool page) {
    std::lock_guard lock(mutex_);
    // A second quit while a question is open is the user insisting (or a page that hangs): the steps are put
    // aside rather than asked about again.
    if (!unsaved || !page || phase_ != Phase::None) {
        phase_ = Phase::None;
        return {QuitStep::Quit, question_};
    }
    phase_ = Phase::AwaitingPage;
    return {QuitStep::Ask, ++question_};
}

QuitStep QuitQuestion::answered(PageQuitAnswer answer) {
    std::lock_guard lock(mutex_);
    switch (answer) {
        case PageQuitAnswer::Asking:
            if (phase_ == Phase::AwaitingPage) phase_ = Phase::Asking;
            return QuitStep::Wait;
        case PageQuitAnswer::Stay:
            phase_ = Phase::None;
            return QuitStep::Wait;
        case PageQuitAnswer::Quit:
            phase_ = Phase::None;
            return QuitStep::Quit;
    }
    return QuitStep::Wait;
}

bool QuitQuestion::page_gone() {
    std::lock_guard lock(mutex_);
    return std::exchange(phase_, Phase::None) != Phase::None;
}

QuitStep QuitQuestion::deadline_passed(std::uint64_t question) {
    std::lock_guard lock(mutex_);
    if (question != question_ || phase_ != Phase::AwaitingPage) return QuitStep::Wait;
    phase_ = Phase::None;
    return QuitStep::Quit;
}

}  // namespace pelliquart
