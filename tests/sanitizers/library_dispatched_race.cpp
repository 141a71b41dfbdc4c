// A data race between our own code and our own code that GLib, GObject or GIO happen to call: an idle
// callback dispatched by the main loop, a GIO task's worker on GLib's thread pool, a signal handler run by a
// GObject emission. Its only use is to be run under ThreadSanitizer with the checked-in suppressions, which
// must still report each of these races: a library frame below ours must not hide a fault in ours.
//
// The two sides of each race are ordered by a relaxed atomic flag, which ThreadSanitizer does not take for
// synchronisation, so the race is reported on every run rather than only when the threads happen to
// interleave.

#include <gio/gio.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

namespace {

// Far past the few milliseconds each race takes; only a broken GLib would reach it.
constexpr auto patience = std::chrono::seconds(20);

int shared_value = 0;
std::atomic<bool> first_write_done{false};

bool wait_for_first_write() {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!first_write_done.load(std::memory_order_relaxed)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

gboolean give_up(gpointer loop) {
    std::fputs("the race never happened\n", stderr);
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// An idle callback on the main loop races with a plain thread.
gboolean write_when_thread_has(gpointer loop) {
    if (!first_write_done.load(std::memory_order_relaxed)) return G_SOURCE_CONTINUE;
    shared_value = 2;
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

void race_in_idle_callback() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread writer([] {
        shared_value = 1;
        first_write_done.store(true, std::memory_order_relaxed);
    });
    g_idle_add(write_when_thread_has, loop);
    const guint guard = g_timeout_add_seconds(patience.count(), give_up, loop);
    g_main_loop_run(loop);
    g_source_remove(guard);
    writer.join();
    g_main_loop_unref(loop);
}

// A task's worker on GIO's thread pool races with the main thread.
void write_in_task(GTask* task, gpointer, gpointer, GCancellable*) {
    if (wait_for_first_write()) shared_value = 2;
    g_task_return_boolean(task, TRUE);
}

void task_done(GObject*, GAsyncResult*, gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

void race_in_task_worker() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GTask* task = g_task_new(nullptr, nullptr, task_done, loop);
    g_task_run_in_thread(task, write_in_task);
    g_object_unref(task);
    shared_value = 1;
    first_write_done.store(true, std::memory_order_relaxed);
    const guint guard = g_timeout_add_seconds(patience.count(), give_up, loop);
    g_main_loop_run(loop);
    g_source_remove(guard);
    g_main_loop_unref(loop);
}

// A signal handler, run by a GObject emission on a plain thread, races with the main thread.
void write_when_cancelled(GCancellable*, gpointer) {
    shared_value = 2;
}

void race_in_signal_handler() {
    GCancellable* cancellable = g_cancellable_new();
    g_signal_connect(cancellable, "cancelled", G_CALLBACK(write_when_cancelled), nullptr);
    std::thread canceller([cancellable] {
        if (wait_for_first_write()) g_cancellable_cancel(cancellable);
    });
    shared_value = 1;
    first_write_done.store(true, std::memory_order_relaxed);
    canceller.join();
    g_object_unref(cancellable);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "idle") {
        race_in_idle_callback();
    } else if (mode == "task") {
        race_in_task_worker();
    } else if (mode == "signal") {
        race_in_signal_handler();
    } else {
        std::fputs("usage: library_dispatched_race idle|task|signal\n", stderr);
        return 2;
    }
    // Read, the value keeps its writes: a variable written and never read has no stores left to race.
    std::printf("%d\n", shared_value);
    return 0;
}
