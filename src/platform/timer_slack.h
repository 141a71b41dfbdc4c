// Finer sleeps for the calling thread: the kernel may otherwise end a sleep up to 50 us late to batch
// wake-ups, which a playback that keeps recorded timing cannot afford.
#pragma once

namespace pelliquart::platform {

// Lowers the calling thread's timer slack for its own lifetime and restores the previous value after.
class FineTimerSlack {
  public:
    FineTimerSlack();
    ~FineTimerSlack();
    FineTimerSlack(const FineTimerSlack&) = delete;
    FineTimerSlack& operator=(const FineTimerSlack&) = delete;

  private:
    long previous_ = -1;
};

}  // namespace pelliquart::platform
