// Reads each menu or list that pops up while a recording runs. The element under a click is looked up after
// the press, and a quick click (a tap, a press and release sent together) closes a menu before that: what the
// menu showed when it popped up names the click instead. A pop-up that has gone no longer names a click made
// after it went.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "automation/element_capture.h"
#include "platform/accessibility.h"

namespace pelliquart::automation {

class PopupWatch {
  public:
    // Starts the watching thread where the backend can watch; throws std::system_error when the system
    // refuses a thread.
    explicit PopupWatch(std::shared_ptr<platform::Accessibility> accessibility);
    // Stops and joins the thread.
    ~PopupWatch();
    PopupWatch(const PopupWatch&) = delete;
    PopupWatch& operator=(const PopupWatch&) = delete;

    using Clock = std::chrono::steady_clock;
    // How long before a press a pop-up may have gone and still be the one pressed: the press that closes a
    // menu reaches the recorder a moment after the menu's application has seen it.
    static constexpr std::chrono::milliseconds grace{250};

    // What a click pressed at `pressed` at (x, y) on a pop-up went to, as the newest pop-up read there that
    // still showed then showed it: the item under the point, else the application's window the pop-up came
    // from, without an element (what lies beneath a pop-up is never what its click went to). Nothing where
    // no such pop-up was read. A pop-up still being read is waited for, briefly: the click may be on it.
    std::optional<ClickTarget> target_at(double x, double y, Clock::time_point pressed,
                                         std::stop_token cancel = {});
    // The same for a click that went to a window rather than to a pop-up, where a pop-over drawn inside the
    // window may have held the point: nothing where none was read there. Waits only for a reading under way.
    std::optional<ClickTarget> popover_target_at(double x, double y, Clock::time_point pressed,
                                                 std::stop_token cancel = {});

  private:
    struct Item {
        platform::Rect frame;
        ElementInfo element;  // its point is set by the click
    };
    struct Shown {
        std::uint64_t popup = 0;
        platform::Rect frame;
        std::optional<WindowInfo> window;
        std::vector<Item> items;
        std::optional<Clock::time_point> hidden_at;
        bool drawn_inside = false;  // a pop-over, drawn inside its window
    };
    void run(std::stop_token stop);
    std::optional<Shown> read(std::uint64_t popup, const std::stop_token& stop);
    void hidden(std::uint64_t popup, Clock::time_point now);
    const Shown* shown_at(double x, double y, Clock::time_point pressed, bool popovers_only = false) const;
    static ClickTarget target_in(const Shown& shown, double x, double y);

    std::shared_ptr<platform::Accessibility> accessibility_;
    std::unique_ptr<platform::PopupWatcher> watcher_;  // used by the thread alone
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Shown> shown_;  // the newest first
    bool reading_ = false;     // pop-ups have mapped and are being read
    std::jthread thread_;
};

}  // namespace pelliquart::automation
