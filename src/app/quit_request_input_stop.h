// The input stop of a quit by the user (the menu, Ctrl+Q, the tray), which the user may still take back when
// the application first asks about recorded steps that no save has kept. The input stops the moment the quit
// arrives, on whichever thread that is (a bus call is seen on the bus's own thread, before the main thread
// gets to it), and what plays is stopped as the user's stop key stops it. When the user keeps the
// application, input goes on from then, and what was stopped stays stopped. A hold never outlives its
// reason: a bus call that no quit request follows (the main thread refused it) and a question whose page
// went away both let the input go on.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "commands/app.h"
#include "platform/clock.h"
#include "platform/wake_signal.h"

namespace pelliquart {

// 5 s: how long a hold raised by a quit call waits for the quit request that the call makes. The main
// thread gets to a call well within it even while it carries a playback's steps to the pages; a call it
// refuses makes no request at all.
inline constexpr std::chrono::seconds quit_call_hold_limit{5};

// The hold that quit calls raise as they arrive: it lasts until a quit request takes it over, or lifts at
// `limit` after the latest call. Raised and lifted under one lock, so that a lift never undoes a raise that
// came after it. Managed by the application; its waiting thread is joined when it goes.
class QuitCallHolds {
  public:
    // `raise` and `lift` raise and end the hold; `lift` is called on the holds' own thread.
    QuitCallHolds(std::shared_ptr<platform::Clock> clock, std::function<void()> raise,
                  std::function<void()> lift, platform::Clock::Duration limit = quit_call_hold_limit);
    ~QuitCallHolds();
    QuitCallHolds(const QuitCallHolds&) = delete;
    QuitCallHolds& operator=(const QuitCallHolds&) = delete;

    // A quit call: raises the hold and starts its limit. Any thread; quick, never waits for the main thread.
    void call_arrived();
    // A quit request: raises the hold, which is the request's from now on and no limit lifts.
    void request_arrived();

  private:
    void wait();

    std::shared_ptr<platform::Clock> clock_;
    std::function<void()> raise_;
    std::function<void()> lift_;
    const platform::Clock::Duration limit_;
    platform::WakeSignal wake_;
    std::mutex mutex_;
    std::optional<platform::Clock::TimePoint> lift_at_;
    bool waiting_ = false;
    bool ending_ = false;
    std::thread waiter_;
};

// Manages the holds of quit calls over `clock`, lifting them as a kept quit does.
void limit_quit_call_holds(App& app, std::shared_ptr<platform::Clock> clock);

// A quit call has arrived on the session bus (the menu's Quit action, the tray's quit entry): the main thread
// will still make the quit request, or refuse the call. Any thread; quick, and never waits for the main
// thread.
void stop_input_for_quit_call(App& app);

// The quit request itself. Any thread; quick, and never waits for the main thread.
void stop_input_for_quit_request(App& app);

// The user answered the question by keeping the application, or nobody is left to answer it.
void resume_input_after_kept_quit();

}  // namespace pelliquart
