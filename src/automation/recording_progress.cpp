#include "automation/recording_progress.h"

#include <pthread.h>

namespace pelliquart::automation {

RecordingProgress::RecordingProgress(platform::Clock& clock, Count count, Report report)
    : clock_(clock), count_(std::move(count)), report_(std::move(report)) {
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "recording-count");
}

RecordingProgress::~RecordingProgress() {
    stop();
    // Destroyed by its own report: the thread ends as soon as that report returns.
    if (thread_.joinable()) thread_.detach();
}

void RecordingProgress::stop() {
    stopping_.store(true);
    wake_.wake();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void RecordingProgress::run() {
    while (true) {
        const auto seen = wake_.seen();
        if (stopping_.load()) return;
        clock_.sleep_unless_woken(period, wake_, seen);
        if (stopping_.load()) return;
        report_(count_());
    }
}

}  // namespace pelliquart::automation
