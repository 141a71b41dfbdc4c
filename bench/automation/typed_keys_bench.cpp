// Typed keys as the application plays them: 1,000 keys recorded 10 ms apart, a click into the GTK fixture's
// field before them and after every hundredth, played by play_events with the steps the application hands it
// (the typing check before every key, each click's window look-up), under a real window manager with the
// fixture focused; alone, with ten more windows shown, and with one of those mapped and unmapped ten times
// a second (each change a report that the keyboard focus's answer may have changed). Each key's arrival is
// read from the X server's own time stamp (an input recording on a connection of its own), so the figures are
// the server's, not the player's. Prints the drift over the whole macro, early as well as late, and the error
// of each gap against its 10 ms. Needs the X server and session bus of tests/support/run_in_x_session.sh.
// GoogleTest (which the fixture helper reports through) comes before the X headers, whose macros it cannot
// live with.
#include <gtest/gtest.h>

#include "automation/manager.h"
#include "automation/playback.h"
#include "automation/recording_commands.h"
#include "platform/x11/atspi_accessibility.h"
#include "platform/x11/x11_platform.h"
#include "support/gtk_fixture_app.h"
#include "support/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace pelliquart;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int keys = 1000;
constexpr double key_gap_seconds = 0.010;
constexpr int keys_between_clicks = 100;
constexpr int other_windows = 10;
// Each of the flickering window's changes, a map or an unmap: ten of each a second.
constexpr auto flicker_interval = 50ms;
// Keys further off their place in the schedule than this count as early or late ones.
constexpr double off_schedule_ms = 2;
constexpr const char* fixture_application = "Pelliquart_gtk_fixture";
constexpr const char* fixture_title = "Typing fixture";

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
}

double load_average() {
    std::ifstream file("/proc/loadavg");
    double one_minute = 0;
    file >> one_minute;
    return one_minute;
}

// Every key press the server processes, by its own time stamp (milliseconds), from a recording of the
// server's input on a data connection of its own, read on a thread of its own until the listener ends.
class KeyArrivals {
  public:
    bool start() {
        control_ = XOpenDisplay(nullptr);
        data_ = XOpenDisplay(nullptr);
        if (!control_ || !data_) return false;
        XRecordRange* range = XRecordAllocRange();
        if (!range) return false;
        range->device_events.first = KeyPress;
        range->device_events.last = KeyPress;
        XRecordClientSpec clients = XRecordAllClients;
        context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        if (!context_) return false;
        XSync(control_, False);
        reader_ = std::thread(
            [this] { XRecordEnableContext(data_, context_, on_record, reinterpret_cast<XPointer>(this)); });
        // The recording has begun once its first reply came in.
        for (auto deadline = Steady::now() + 5s; Steady::now() < deadline; std::this_thread::sleep_for(5ms)) {
            std::lock_guard lock(mutex_);
            if (started_) return true;
        }
        return false;
    }
    ~KeyArrivals() {
        if (context_) {
            XRecordDisableContext(control_, context_);
            XSync(control_, False);
        }
        if (reader_.joinable()) reader_.join();
        if (context_) XRecordFreeContext(control_, context_);
        if (data_) XCloseDisplay(data_);
        if (control_) XCloseDisplay(control_);
    }
    std::vector<std::uint32_t> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(times_, {});
    }

  private:
    static void on_record(XPointer self, XRecordInterceptData* data) {
        auto& arrivals = *reinterpret_cast<KeyArrivals*>(self);
        {
            std::lock_guard lock(arrivals.mutex_);
            if (data->category == XRecordStartOfData) arrivals.started_ = true;
            // A core event: its type in the first byte, the server's time in milliseconds at the fifth.
            if (data->category == XRecordFromServer && data->data_len * 4 >= 8 &&
                (data->data[0] & 0x7f) == KeyPress) {
                std::uint32_t time = 0;
                std::memcpy(&time, data->data + 4, sizeof time);
                arrivals.times_.push_back(time);
            }
        }
        XRecordFreeData(data);
    }

    Display* control_ = nullptr;
    Display* data_ = nullptr;
    XRecordContext context_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    bool started_ = false;
    std::vector<std::uint32_t> times_;
};

// Windows of another application, shown while the keys are typed; a window manager frames them.
class OtherWindows {
  public:
    explicit OtherWindows(Display* display) : display_(display) {}
    ~OtherWindows() {
        for (const Window window : windows_)
            XDestroyWindow(display_, window);
        XSync(display_, False);
    }
    void show(int count) {
        for (int index = 0; index < count; ++index) {
            // Along the top and the right of the screen, off the fixture's field.
            const int x = index < 5 ? 20 + 240 * index : 1000;
            const int y = index < 5 ? 20 : 260 + 150 * (index - 5);
            const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, 220, 120,
                                                      0, 0, WhitePixel(display_, DefaultScreen(display_)));
            const long pid = 900000 + index;
            XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
            const std::string title = "Other window " + std::to_string(index);
            XStoreName(display_, window, title.c_str());
            XMapWindow(display_, window);
            windows_.push_back(window);
        }
        XSync(display_, False);
    }

    // The last window shown.
    Window last() const { return windows_.empty() ? 0 : windows_.back(); }

  private:
    Display* display_;
    std::vector<Window> windows_;
};

// One of the other windows mapped and unmapped over and over, from a thread and a connection of its own,
// until it is stopped: the window manager frames and unframes it at each change, which the server reports to
// everyone who follows the desktop's windows. It never takes the keyboard focus (its user time is zero).
class FlickeringWindow {
  public:
    explicit FlickeringWindow(Window window) : window_(window) {}
    ~FlickeringWindow() { stop(); }
    FlickeringWindow(const FlickeringWindow&) = delete;
    FlickeringWindow& operator=(const FlickeringWindow&) = delete;

    bool start() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        const long never = 0;
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&never), 1);
        XSync(display_, False);
        flicker_ = std::jthread([this](std::stop_token stop) { flicker(stop); });
        return true;
    }
    void stop() {
        if (flicker_.joinable()) {
            flicker_.request_stop();
            flicker_.join();
        }
        if (display_) {
            XMapWindow(display_, window_);
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    int changes() const { return changes_; }

  private:
    void flicker(std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        bool shown = true;
        std::unique_lock lock(mutex);
        while (!stopped.wait_for(lock, stop, flicker_interval, [&] { return stop.stop_requested(); })) {
            shown = !shown;
            if (shown)
                XMapWindow(display_, window_);
            else
                XUnmapWindow(display_, window_);
            // Each change in before the next, as an application's would be.
            XSync(display_, False);
            ++changes_;
        }
    }

    Window window_;
    Display* display_ = nullptr;
    std::atomic<int> changes_ = 0;
    std::jthread flicker_;  // last: it uses the members above
};

MacroEvent click_at(double time, platform::Point at, const WindowInfo& window) {
    MacroEvent event;
    event.time = time;
    event.type = 1;
    event.x = at.x;
    event.y = at.y;
    event.click_type = "left";
    event.click_count = 1;
    event.window = window;
    return event;
}

// A click into the field, then the keys 10 ms apart, with a click into the field again halfway through the
// gap after every hundredth key: each key goes through the typing check, each click through its window's
// look-up.
std::vector<MacroEvent> typing_macro(platform::Point field, const WindowInfo& window, double first_key) {
    std::vector<MacroEvent> events = {click_at(0, field, window)};
    for (int index = 0; index < keys; ++index) {
        const double time = first_key + index * key_gap_seconds;
        MacroEvent key;
        key.time = time;
        key.type = 10;
        key.key_code = 0x00;  // "a"
        events.push_back(key);
        if (index % keys_between_clicks == keys_between_clicks - 1 && index + 1 < keys)
            events.push_back(click_at(time + key_gap_seconds / 2, field, window));
    }
    return events;
}

struct TypingFigures {
    bool measured = false;
    double drift_percent = 0;
    double span_s = 0;
    double gap_p50_ms = 0;
    double gap_error_p99_ms = 0;
    double gap_error_max_ms = 0;
    double gap_error_p99_all_ms = 0;  // with the gaps that hold a click and the keys catching up after it
    double settled_drift_ms = 0;
    double settled_drift_percent = 0;  // the same against the 9 s between the two hundreds' middles
    int early_keys = 0;                // keys more than off_schedule_ms before their place in the schedule
    int late_keys = 0;                 // and after it
    double focus_question_us = 0;
    int uneven_gaps_at_clicks = 0;     // gaps more than 2 ms off that hold a click
    int uneven_gaps_between_keys = 0;  // and those that hold nothing but the typing check
    double load = 0;
    std::string message;
};

TypingFigures play_typing(const std::shared_ptr<platform::Platform>& platform,
                          const std::shared_ptr<platform::Accessibility>& accessibility,
                          KeyArrivals& arrivals, platform::Point field, const WindowInfo& window) {
    TypingFigures figures;
    auto clock = std::make_shared<platform::SteadyClock>();
    // The steps the application's engine is made with: the same typing check and click placing.
    auto steps = automation::smart_steps(accessibility, clock, getpid());
    automation::Manager engine(
        automation::EngineServices{platform, clock, steps.click, steps.typing, steps.scroll, steps.naming}, nullptr);
    if (auto ready = engine.initialize_engine(); !ready) {
        figures.message = ready.error();
        return figures;
    }
    (void)arrivals.take();
    figures.load = load_average();
    auto played = automation::play_events(engine, typing_macro(field, window, 0.2));
    figures.message = played ? played->message : played.error();
    // The last keys reach the server before the playback ends; their recording may come a moment later.
    std::this_thread::sleep_for(300ms);
    const auto times = arrivals.take();
    if (times.size() != std::size_t(keys)) {
        std::printf("typed keys: %zu of %d key presses reached the server (%s)\n", times.size(), keys,
                    figures.message.c_str());
        return figures;
    }
    std::vector<double> gaps_ms;
    std::vector<double> errors_ms;
    for (std::size_t index = 1; index < times.size(); ++index) {
        const double gap = double(std::uint32_t(times[index] - times[index - 1]));
        gaps_ms.push_back(gap);
        errors_ms.push_back(std::abs(gap - key_gap_seconds * 1000));
    }
    // From the first key after the opening click's catching up (see below) to the last key.
    constexpr std::size_t catching_up_keys = 5;
    const std::size_t first = catching_up_keys + 1;
    const double recorded_ms = double(times.size() - 1 - first) * key_gap_seconds * 1000;
    const double span_ms = double(std::uint32_t(times.back() - times[first]));
    figures.measured = true;
    figures.span_s = span_ms / 1000;
    figures.drift_percent = 100.0 * (span_ms - recorded_ms) / recorded_ms;
    figures.gap_p50_ms = percentile(gaps_ms, 0.5);
    figures.gap_error_max_ms = *std::max_element(errors_ms.begin(), errors_ms.end());
    figures.gap_error_p99_all_ms = percentile(errors_ms, 0.99);
    // A click's own work (its look-up, the press, the question after it) is not in place of a recorded wait:
    // the keys after it are late by it and come closer together until they are back on their times. Those
    // gaps are counted apart; the rest are the gaps that only the typing check stands in.
    std::vector<double> key_errors_ms;
    for (std::size_t index = 0; index < errors_ms.size(); ++index) {
        const std::size_t since_click = (index + 1) % keys_between_clicks;
        const bool near_click = since_click <= catching_up_keys;
        if (!near_click) key_errors_ms.push_back(errors_ms[index]);
        if (errors_ms[index] > 2)
            ++(near_click ? figures.uneven_gaps_at_clicks : figures.uneven_gaps_between_keys);
    }
    figures.gap_error_p99_ms = percentile(key_errors_ms, 0.99);
    // A single late key at either end reads as drift in the span: how far the last hundred keys lag behind
    // the first hundred (medians of their lateness against the first key's time) is what the schedule moved.
    const auto median_lateness = [&](std::size_t from) {
        std::vector<double> lateness_ms;
        for (std::size_t index = from; index < from + 100; ++index)
            lateness_ms.push_back(double(std::uint32_t(times[index] - times.front())) -
                                  double(index) * key_gap_seconds * 1000);
        return percentile(lateness_ms, 0.5);
    };
    const double first_hundred_ms = median_lateness(0);
    figures.settled_drift_ms = median_lateness(times.size() - 100) - first_hundred_ms;
    figures.settled_drift_percent =
        100.0 * figures.settled_drift_ms / (double(times.size() - 100) * key_gap_seconds * 1000);
    // Each key against its place in the schedule that the first hundred keys keep: a key ahead of it is as
    // far off as one behind it. The keys that a click's work holds up are left out, as above.
    for (std::size_t index = first; index < times.size(); ++index) {
        if (index % keys_between_clicks <= catching_up_keys) continue;
        const double off_ms = double(std::uint32_t(times[index] - times.front())) -
                              double(index) * key_gap_seconds * 1000 - first_hundred_ms;
        if (off_ms < -off_schedule_ms) ++figures.early_keys;
        if (off_ms > off_schedule_ms) ++figures.late_keys;
    }
    // What the typing check's question costs once nothing has changed since the last key.
    constexpr int questions = 2000;
    const auto began = Steady::now();
    for (int index = 0; index < questions; ++index)
        (void)accessibility->keyboard_focus_window();
    figures.focus_question_us =
        std::chrono::duration<double, std::micro>(Steady::now() - began).count() / questions;
    return figures;
}

void print_figures(const char* name, const TypingFigures& figures) {
    std::printf(
        "typed keys, %s: the seventh to the last key over %.3f s for %.3f s recorded (drift %+.3f %%; the "
        "last hundred keys %+.0f ms behind the first hundred, median, %+.3f %%; keys over 2 ms off their "
        "place: %d early, %d late), gap p50 %.0f ms, gap error p99 %.1f ms between keys (%.1f ms with the "
        "gaps that hold a click and the five after it), max %.1f ms (gaps over 2 ms off: %d at a click, %d "
        "between keys alone); the focus question %.1f us once nothing changed; load %.1f; %s\n",
        name, figures.span_s, (keys - 7) * key_gap_seconds, figures.drift_percent, figures.settled_drift_ms,
        figures.settled_drift_percent, figures.early_keys, figures.late_keys, figures.gap_p50_ms,
        figures.gap_error_p99_ms, figures.gap_error_p99_all_ms, figures.gap_error_max_ms,
        figures.uneven_gaps_at_clicks, figures.uneven_gaps_between_keys, figures.focus_question_us,
        figures.load, figures.message.c_str());
}

void print_rows(const char* name, const TypingFigures& figures, const char* gap_goal) {
    if (!figures.measured) {
        std::printf(
            "row: typed keys drift, 1,000 keys 10 ms apart, %s | not measured | goal within 0.1 %% early or "
            "late\n",
            name);
        std::printf("row: typed keys gap error p99, 1,000 keys 10 ms apart, %s | not measured | goal %s\n",
                    name, gap_goal);
        return;
    }
    // Early counts as much as late: the larger of the two drifts, over the span and between the hundreds.
    const double drift = std::abs(figures.drift_percent) > std::abs(figures.settled_drift_percent)
                             ? figures.drift_percent
                             : figures.settled_drift_percent;
    std::printf(
        "row: typed keys drift, 1,000 keys 10 ms apart, typing check and click look-ups in the path, %s | "
        "%+.3f %% (%+.3f %% over %.3f s by the server's stamps, the last hundred keys %+.0f ms behind the "
        "first hundred; keys over 2 ms off their place: %d early, %d late; load %.1f) | goal within 0.1 %% "
        "early or late\n",
        name, drift, figures.drift_percent, figures.span_s, figures.settled_drift_ms, figures.early_keys,
        figures.late_keys, figures.load);
    std::printf(
        "row: typed keys gap error p99, 1,000 keys 10 ms apart, %s | %.1f ms between keys (%.1f ms with the "
        "gaps at clicks; gap p50 %.0f ms; load %.1f) | goal %s\n",
        name, figures.gap_error_p99_ms, figures.gap_error_p99_all_ms, figures.gap_p50_ms, figures.load,
        gap_goal);
}

// Brings the fixture forward and waits until it holds the keyboard focus.
bool focus_fixture(platform::Accessibility& accessibility, const platform::ScreenWindow& fixture) {
    accessibility.raise_window(fixture);
    for (auto deadline = Steady::now() + 5s; Steady::now() < deadline; std::this_thread::sleep_for(20ms)) {
        const auto focus = accessibility.keyboard_focus_window();
        if (focus && focus->id == fixture.id) return true;
    }
    return false;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("typed keys: no X display\n");
        return 1;
    }
    std::optional<pelliquart::testing::WindowManager> manager;
    if (!pelliquart::testing::start_window_manager(display, manager)) {
        std::printf("typed keys: the window manager did not start\n");
        return 1;
    }
    pelliquart::testing::FixtureApp app({"--at", "300", "400", "--title", fixture_title});
    const auto layout = pelliquart::testing::wait_until_ready(app);
    const auto framed = layout ? pelliquart::testing::framed(display, layout->window) : std::nullopt;
    if (!framed) {
        std::printf("typed keys: the fixture's window did not come up\n");
        return 1;
    }
    auto opened_platform = platform::x11::open_x11_platform();
    auto opened_accessibility = platform::x11::open_atspi_accessibility();
    if (!opened_platform || !opened_accessibility) {
        std::printf("typed keys: %s\n",
                    (!opened_platform ? opened_platform.error() : opened_accessibility.error()).c_str());
        return 1;
    }
    std::shared_ptr<platform::Platform> platform = std::move(*opened_platform);
    std::shared_ptr<platform::Accessibility> accessibility = std::move(*opened_accessibility);
    KeyArrivals arrivals;
    if (!arrivals.start()) {
        std::printf("typed keys: the server's input could not be recorded\n");
        return 1;
    }
    const WindowInfo window{fixture_application, fixture_title, double(framed->client.x),
                            double(framed->client.y)};
    platform::ScreenWindow fixture;
    fixture.id = layout->window;
    fixture.pid = app.pid();

    if (!focus_fixture(*accessibility, fixture))
        std::printf("typed keys: the fixture did not take the focus\n");
    const auto alone = play_typing(platform, accessibility, arrivals, layout->entry, window);
    print_figures("the fixture alone", alone);

    OtherWindows others(display);
    others.show(other_windows);
    std::this_thread::sleep_for(500ms);  // framed and shown
    if (!focus_fixture(*accessibility, fixture))
        std::printf("typed keys: the fixture did not take the focus\n");
    const auto crowded = play_typing(platform, accessibility, arrivals, layout->entry, window);
    print_figures("10 other windows shown", crowded);

    FlickeringWindow flickering(others.last());
    if (!flickering.start()) {
        std::printf("typed keys: no connection for the flickering window\n");
        return 1;
    }
    if (!focus_fixture(*accessibility, fixture))
        std::printf("typed keys: the fixture did not take the focus\n");
    const auto flickered = play_typing(platform, accessibility, arrivals, layout->entry, window);
    flickering.stop();
    constexpr const char* flickering_name =
        "10 other windows shown, one mapped and unmapped 10 times a second";
    print_figures(flickering_name, flickered);
    std::printf("typed keys: the flickering window was mapped or unmapped %d times\n", flickering.changes());

    print_rows("the fixture alone", alone, "<= 2 ms quiet");
    print_rows("10 other windows shown", crowded, "<= 2 ms quiet");
    print_rows(flickering_name, flickered, "<= 4 ms");
    return alone.measured && crowded.measured && flickered.measured ? 0 : 1;
}
