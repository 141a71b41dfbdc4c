#include "platform/timer_slack.h"

#include <sys/prctl.h>

namespace pelliquart::platform {

// 1 ns: the smallest slack the kernel accepts (0 would mean "the default").
FineTimerSlack::FineTimerSlack() {
    previous_ = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (previous_ > 0) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

FineTimerSlack::~FineTimerSlack() {
    if (previous_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
}

}  // namespace pelliquart::platform
