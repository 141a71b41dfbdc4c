#include "platform/wake_signal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace pelliquart::platform {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel waits on the counter's own word");

const std::uint32_t* word_of(const std::atomic<std::uint32_t>& moves) {
    return reinterpret_cast<const std::uint32_t*>(&moves);
}

timespec deadline_after(std::chrono::nanoseconds duration) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + duration;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((total - seconds).count())};
}

}  // namespace

void WakeSignal::wake() {
    moves_.fetch_add(1, std::memory_order_release);
    ::syscall(SYS_futex, word_of(moves_), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

void WakeSignal::sleep_for(std::chrono::nanoseconds duration, std::uint32_t seen) const {
    if (duration <= std::chrono::nanoseconds::zero()) return;
    // An absolute deadline, so that a wait cut short by a signal handler resumes for the time left.
    const timespec deadline = deadline_after(duration);
    while (moves_.load(std::memory_order_acquire) == seen) {
        const long waited = ::syscall(SYS_futex, word_of(moves_), FUTEX_WAIT_BITSET_PRIVATE, seen, &deadline,
                                      nullptr, FUTEX_BITSET_MATCH_ANY);
        if (waited == 0) continue;  // woken, or spuriously: the loop reads the counter again
        if (errno == EINTR) continue;
        return;  // ETIMEDOUT: the time is up; EAGAIN: the counter had moved already
    }
}

}  // namespace pelliquart::platform
