/*
 * Keeps two process-wide lock-free flags: a stop that is never cleared and a hold that can be
 * ended. Input counts as stopped while either flag is set, and as only held while the hold is set
 * without the stop.
 */
#include "platform/input_stop.h"

#include <atomic>

namespace pelliquart::platform {
namespace {

std::atomic<bool> stopped{false};
std::atomic<bool> held{false};
// Checked at compile time because these flags are written from signal handlers, where only
// lock-free atomics may be touched.
static_assert(std::atomic<bool>::is_always_lock_free, "raised inside signal handlers");

}  // namespace

void stop_input_for_quit() noexcept {
    stopped.store(true, std::memory_order_release);
}

bool input_stopped_for_quit() noexcept {
    return stopped.load(std::memory_order_acquire) || held.load(std::memory_order_acquire);
}

void hold_input_for_quit_request() noexcept {
    held.store(true, std::memory_order_release);
}

void end_input_hold_for_quit_request() noexcept {
    held.store(false, std::memory_order_release);
}

bool input_only_held_for_quit() noexcept {
    // Once the stop is set this answers false even during a hold, so no release goes out after the
    // quit itself.
    return held.load(std::memory_order_acquire) && !stopped.load(std::memory_order_acquire);
}

}  // namespace pelliquart::platform
