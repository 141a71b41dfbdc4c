// Captures the element under each recorded click while the click is fresh, off the recording thread: the
// recorder hands the click over and never waits; the stop collects what was captured.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "automation/element_capture.h"
#include "model/macro_event.h"

namespace pelliquart::automation {

class ClickCapture {
  public:
    using Clock = std::chrono::steady_clock;
    // `on_popup`: the press went to a menu or list that popped up; `press`: the window it went to as the
    // platform had it at the press; `pressed`: when it was handed over.
    using Capture = std::function<std::expected<ClickTarget, platform::NoAnswer>(
        double x, double y, bool on_popup, const PressWindow& press, Clock::time_point pressed,
        std::stop_token cancel)>;

    // Starts the capturing thread; throws std::system_error when the system refuses a thread.
    explicit ClickCapture(Capture capture);
    // Cancels what is left and joins the thread.
    ~ClickCapture();
    ClickCapture(const ClickCapture&) = delete;
    ClickCapture& operator=(const ClickCapture&) = delete;

    // The click at position `index` of the recording, at (x, y). Returns at once. A click on a pop-up is
    // captured before the clicks still waiting: its menu goes away soon after the release.
    void submit(std::size_t index, double x, double y, bool on_popup = false, PressWindow press = {});
    // The window that the click at position `index` went to, as it was handed over; not told for a click
    // never handed over.
    PressWindow press_window(std::size_t index);

    // Waits up to `limit` for the clicks handed over so far (less once `give_up` is stopped), cancels the
    // rest and answers, by the click's position, what every capture that ran to its end found, "nothing
    // there" included. A click whose capture never ran, was cancelled or got no answer is not in the answer:
    // it is worth another try; except a click on a pop-up, which answers nothing there, since what another
    // try would find is whatever the pop-up covered. Call once.
    std::map<std::size_t, ClickTarget> finish(std::chrono::milliseconds limit, std::stop_token give_up = {});

  private:
    struct Click {
        std::size_t index;
        double x;
        double y;
        bool on_popup;
        PressWindow press;
        Clock::time_point pressed;
    };
    void run(std::stop_token stop);

    Capture capture_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Click> queue_;
    std::vector<std::size_t> popup_clicks_;
    // By the click's position: what the stop's own capture of a click needs of it.
    std::map<std::size_t, PressWindow> presses_;
    bool busy_ = false;
    std::map<std::size_t, ClickTarget> captured_;
    std::jthread thread_;
};

}  // namespace pelliquart::automation
