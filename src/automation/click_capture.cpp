/*
 * Runs one worker thread that takes clicks from a queue and calls the capture callback for each,
 * keeping what it finds by the click's position. submit queues a click and wakes the worker.
 * finish waits for the queue to drain and the worker to go idle, then stops and joins it and hands
 * back the results. The mutex and the one condition variable are shared by all of them, and each
 * side notifies after changing queue_, busy_ or captured_.
 */
#include "automation/click_capture.h"

#include <algorithm>

namespace pelliquart::automation {

ClickCapture::ClickCapture(Capture capture) : capture_(std::move(capture)) {
    // Started in the body, after capture_ is set. The jthread is declared last, so on destruction
    // it is joined before the members it reads go away.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ClickCapture::~ClickCapture() {
    // Stop is requested before the queue is cleared, so the woken worker returns instead of taking
    // another click. A capture already running sees the stop through its token.
    thread_.request_stop();
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }
    changed_.notify_all();
}

void ClickCapture::submit(std::size_t index, double x, double y, bool on_popup, PressWindow press) {
    // Taken before the lock, so waiting for the mutex does not age the click.
    const auto pressed = Clock::now();
    {
        std::lock_guard lock(mutex_);
        // Behind the pop-up clicks still waiting, in front of the others.
        const auto place = on_popup ? std::find_if(queue_.begin(), queue_.end(),
                                                   [](const Click& waiting) { return !waiting.on_popup; })
                                    : queue_.end();
        // Only a press whose window was told is kept, so press_window answers a default
        // PressWindow for the others.
        if (press.told) presses_[index] = press;
        queue_.insert(place, {index, x, y, on_popup, std::move(press), pressed});
        // Queue [A(pop-up), B, C] plus pop-up D gives [A, D, B, C]. The position is also
        // remembered so that finish can answer for D even if it captured nothing.
        if (on_popup) popup_clicks_.push_back(index);
    }
    changed_.notify_all();
}

void ClickCapture::run(std::stop_token stop) {
    while (true) {
        Click click{};
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stop, [&] { return !queue_.empty(); });
            // The wait returns on a queued click or on a stop. This check makes a stop win over
            // any clicks still waiting.
            if (stop.stop_requested()) return;
            click = queue_.front();
            queue_.pop_front();
            // busy_ covers the capture, which runs outside the lock so submit never waits on it.
            // finish waits for busy_ to clear.
            busy_ = true;
        }
        auto target = capture_(click.x, click.y, click.on_popup, click.press, click.pressed, stop);
        {
            std::lock_guard lock(mutex_);
            // A capture without an answer leaves no entry.
            if (target) captured_.emplace(click.index, std::move(*target));
            busy_ = false;
        }
        changed_.notify_all();
    }
}

PressWindow ClickCapture::press_window(std::size_t index) {
    std::lock_guard lock(mutex_);
    const auto found = presses_.find(index);
    return found == presses_.end() ? PressWindow{} : found->second;
}

std::map<std::size_t, ClickTarget> ClickCapture::finish(std::chrono::milliseconds limit,
                                                        std::stop_token give_up) {
    {
        std::unique_lock lock(mutex_);
        // Ends when the queue is empty and the worker is idle, after limit, or once give_up stops,
        // whichever comes first. Clicks still waiting are then dropped.
        changed_.wait_for(lock, give_up, limit, [&] { return queue_.empty() && !busy_; });
        queue_.clear();
    }
    // A capture still under way ends at its next call into the application.
    thread_.request_stop();
    changed_.notify_all();
    // Joined before captured_ is read, so no capture can add to it afterwards.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    for (const std::size_t index : popup_clicks_)
        captured_.try_emplace(index);
    // Moving out leaves captured_ moved-from, one reason finish is called once.
    return std::move(captured_);
}

}  // namespace pelliquart::automation
