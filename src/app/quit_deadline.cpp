#include "app/quit_deadline.h"

#include <system_error>

namespace pelliquart {

namespace {
// How often storage work is looked at once the quit's own limit has passed.
constexpr std::chrono::milliseconds storage_poll{20};
}  // namespace

QuitDeadline::QuitDeadline(Limits limits, std::function<bool()> storage_busy,
                           std::function<void(int status)> end_process)
    : limits_(limits), storage_busy_(std::move(storage_busy)), end_process_(std::move(end_process)) {}

QuitDeadline::~QuitDeadline() {
    disarm();
}

void QuitDeadline::arm(int status) {
    std::lock_guard lock(mutex_);
    if (armed_ || disarmed_) return;
    armed_ = true;
    const auto quit_at = std::chrono::steady_clock::now();
    try {
        thread_ = std::thread([this, quit_at, status] { watch(quit_at, status); });
    } catch (const std::system_error&) {
        // Without a thread for it the quit is simply not bounded; it still ends in the ordinary way.
    }
}

void QuitDeadline::disarm() {
    {
        std::lock_guard lock(mutex_);
        disarmed_ = true;
    }
    disarmed_changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void QuitDeadline::storage_ended() {
    std::lock_guard lock(mutex_);
    storage_ended_ = true;
}

void QuitDeadline::watch(std::chrono::steady_clock::time_point quit_at, int status) {
    std::unique_lock lock(mutex_);
    const auto is_disarmed = [this] { return disarmed_; };
    if (disarmed_changed_.wait_until(lock, quit_at + limits_.quit, is_disarmed)) return;
    const auto storage_deadline = quit_at + limits_.storage;
    while (std::chrono::steady_clock::now() < storage_deadline && !storage_ended_ && storage_busy_()) {
        if (disarmed_changed_.wait_for(lock, storage_poll, is_disarmed)) return;
    }
    lock.unlock();
    end_process_(status);
}

}  // namespace pelliquart
