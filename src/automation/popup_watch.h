// Reads each menu or list that pops up while a recording runs. The element under a click is looked up after
// the press, and a quick click (a tap, a press and release sent together) closes a menu before that: what the
// menu showed when it popped up names the click instead.
#pragma once

#include <condition_variable>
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
    // Starts the watching thread; throws std::system_error when the system refuses a thread.
    explicit PopupWatch(std::shared_ptr<platform::Accessibility> accessibility);
    // Stops and joins the thread.
    ~PopupWatch();
    PopupWatch(const PopupWatch&) = delete;
    PopupWatch& operator=(const PopupWatch&) = delete;

    // What a click at (x, y) on a pop-up went to, as the newest pop-up read there showed it: the menu item
    // under the point, else the application's window the menu came from, without an element (what lies
    // beneath a menu is never what its click went to). Nothing where no pop-up read holds the point, or the
    // one that does showed no menu items. A pop-up still being read is waited for, briefly.
    std::optional<ClickTarget> target_at(double x, double y, std::stop_token cancel = {});

  private:
    struct Item {
        platform::Rect frame;
        ElementInfo element;  // its point is set by the click
    };
    struct Shown {
        platform::Rect frame;
        std::optional<WindowInfo> window;
        std::vector<Item> items;
    };
    void run(std::stop_token stop);
    const Shown* shown_at(double x, double y) const;

    std::shared_ptr<platform::Accessibility> accessibility_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Shown> shown_;  // the newest first
    std::jthread thread_;
};

}  // namespace pelliquart::automation
