#include "app/quit_request_input_stop.h"

#include <system_error>
#include <utility>

#include "automation/manager.h"
#include "log/log.h"
#include "platform/input_stop.h"
#include "runs/run_manager.h"

namespace pelliquart {
namespace {

// `raise` raises the hold through the managed holds; without them it is raised here.
void hold_and_stop(App& app, void (QuitCallHolds::*raise)()) {
    // The hold first: from here on no source posts, whatever it is doing.
    if (auto holds = app.state().get<QuitCallHolds>())
        ((*holds).*raise)();
    else
        platform::hold_input_for_quit_request();
    // A playback ends for good, not only while the hold lasts; a run ends with it.
    if (auto engine = app.state().get<automation::Manager>()) engine->cancel_playback();
    if (auto runs = app.state().get<runs::RunManager>()) (void)runs->stop_run();
}

}  // namespace

QuitCallHolds::QuitCallHolds(std::shared_ptr<platform::Clock> clock, std::function<void()> raise,
                             std::function<void()> lift, platform::Clock::Duration limit)
    : clock_(std::move(clock)), raise_(std::move(raise)), lift_(std::move(lift)), limit_(limit) {}

QuitCallHolds::~QuitCallHolds() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.wake();
    if (waiter_.joinable()) waiter_.join();
}

void QuitCallHolds::call_arrived() {
    std::lock_guard lock(mutex_);
    raise_();
    if (ending_) return;
    lift_at_ = clock_->now() + limit_;
    if (waiting_) return;
    // A waiter that is not waiting has ended, or is about to: the join takes no time.
    if (waiter_.joinable()) waiter_.join();
    try {
        waiter_ = std::thread([this] { wait(); });
        waiting_ = true;
    } catch (const std::system_error&) {
        logging::warn(lib_target, "A quit call holds input with no limit: no thread to watch it");
    }
}

void QuitCallHolds::request_arrived() {
    {
        std::lock_guard lock(mutex_);
        raise_();
        lift_at_.reset();
    }
    wake_.wake();
}

void QuitCallHolds::wait() {
    std::unique_lock lock(mutex_);
    while (!ending_ && lift_at_) {
        const auto now = clock_->now();
        if (now >= *lift_at_) {
            lift_at_.reset();
            logging::warn(lib_target, "A quit call was not followed by a quit: input goes on");
            lift_();
            break;
        }
        const auto left = *lift_at_ - now;
        const auto seen = wake_.seen();
        lock.unlock();
        clock_->sleep_unless_woken(left, wake_, seen);
        lock.lock();
    }
    waiting_ = false;
}

void limit_quit_call_holds(App& app, std::shared_ptr<platform::Clock> clock) {
    app.state().manage(std::make_shared<QuitCallHolds>(
        std::move(clock), platform::hold_input_for_quit_request, resume_input_after_kept_quit));
}

void stop_input_for_quit_call(App& app) {
    hold_and_stop(app, &QuitCallHolds::call_arrived);
}

void stop_input_for_quit_request(App& app) {
    hold_and_stop(app, &QuitCallHolds::request_arrived);
}

void resume_input_after_kept_quit() {
    platform::end_input_hold_for_quit_request();
}

}  // namespace pelliquart
