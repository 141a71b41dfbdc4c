/*
 * A virtual clock shared by the test's driving thread and the threads that take part. A thread
 * that takes part parks in wait(): it puts a stack-held Waiter on waiting_ and sleeps on
 * waiters_changed_. The driver calls settle() or run_until(), which sleep on driver_changed_ until
 * waiting_ holds at least taking_part_ entries. run_until() then jumps now_ to the earliest
 * deadline and wakes the waiters that are due. mutex_ guards all of this state, and spawn() counts
 * a thread before it starts.
 */
#include "support/stepped_clock.h"

#include <chrono>
#include <stdexcept>

namespace pelliquart::testing {
namespace {

// Real time a step may take before the test is declared stuck (a thread that never waits again).
constexpr auto settle_limit = std::chrono::seconds(20);

}  // namespace

// Joins the spawned threads, so that no body outlives the clock it calls.
SteppedClock::~SteppedClock() {
    join_spawned();
}

platform::Clock::TimePoint SteppedClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// A deadline already reached returns at once, without releasing the caller's lock; with no
// deadline, only notify_all() ends the wait.
void SteppedClock::wait(std::unique_lock<std::mutex>& lock, std::optional<TimePoint> deadline) {
    std::unique_lock inner(mutex_);
    if (deadline && *deadline <= now_) return;
    Waiter waiter{deadline, false};
    waiting_.push_back(&waiter);
    // waiting_ grew, so the driver's settle condition may now hold.
    driver_changed_.notify_all();
    // Registered before the caller's lock is released, so that a change made under that lock and announced
    // with notify_all() cannot be missed.
    lock.unlock();
    // The predicate absorbs spurious wake-ups; only notify_all() or run_until() sets woken, and
    // each takes the Waiter off waiting_ first, so the stack address is not kept.
    waiters_changed_.wait(inner, [&] { return waiter.woken; });
    // mutex_ is let go before the caller's lock is taken back: a notifier holds that lock while it
    // takes mutex_, so taking them in the other order could deadlock.
    inner.unlock();
    lock.lock();
}

// Wakes every parked thread, timed or not, without moving the time.
void SteppedClock::notify_all() {
    std::lock_guard inner(mutex_);
    for (Waiter* waiter : waiting_)
        waiter->woken = true;
    waiting_.clear();
    waiters_changed_.notify_all();
}

void SteppedClock::thread_starting() {
    std::lock_guard inner(mutex_);
    ++taking_part_;
}

// One fewer participant lowers the settle threshold, so the driver must recheck.
void SteppedClock::thread_ended() {
    std::lock_guard inner(mutex_);
    --taking_part_;
    driver_changed_.notify_all();
}

// wait() needs a caller's lock, hence the private mutex. The loop re-waits after an early wake:
// from 0 with 5s, a notify_all() at 0 leads to another wait until 5s.
void SteppedClock::sleep_for(Duration duration) {
    std::mutex own;
    std::unique_lock lock(own);
    const TimePoint until = now() + duration;
    while (now() < until)
        wait(lock, until);
}

// Must be called with inner holding mutex_; 20 real seconds without settling throws.
void SteppedClock::settle_locked(std::unique_lock<std::mutex>& inner) {
    const bool settled = driver_changed_.wait_for(
        inner, settle_limit, [&] { return static_cast<int>(waiting_.size()) >= taking_part_; });
    if (!settled) throw std::runtime_error("a thread of the test never came to wait");
}

void SteppedClock::settle() {
    std::unique_lock inner(mutex_);
    settle_locked(inner);
}

// Example: waiters due at 3s and 7s, with until at 5s. The time goes to 3s and that waiter wakes;
// after settling, 7s is past 5s, so now_ becomes 5s.
void SteppedClock::run_until(TimePoint until) {
    std::unique_lock inner(mutex_);
    for (;;) {
        settle_locked(inner);
        std::optional<TimePoint> next;
        for (const Waiter* waiter : waiting_) {
            if (waiter->deadline && (!next || *waiter->deadline < *next)) next = waiter->deadline;
        }
        if (!next || *next > until) {
            // Never moves the time backwards when until is already past.
            if (until > now_) now_ = until;
            return;
        }
        now_ = *next;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if ((*it)->deadline && *(*it)->deadline <= now_) {
                (*it)->woken = true;
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        waiters_changed_.notify_all();
    }
}

// Counted before the thread exists, so a settle() just after spawn() waits for it.
void SteppedClock::spawn(std::function<void()> body) {
    thread_starting();
    spawned_.emplace_back([this, body = std::move(body)] {
        body();
        thread_ended();
    });
}

void SteppedClock::join_spawned() {
    for (auto& thread : spawned_) {
        if (thread.joinable()) thread.join();
    }
    spawned_.clear();
}

}  // namespace pelliquart::testing
