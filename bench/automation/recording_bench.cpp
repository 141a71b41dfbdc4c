// Figures of the recording side: sustained capture through the recorder (events a separate X client sends
// as fast as it can), grouping of a long scripted recording, element capture per click on the GTK fixture,
// a cached element search, an abandoned search in an application that stopped answering, and what finding a
// click's window adds to the click with ten windows shown (and to the first click, when nothing is known of
// the windows yet), and what the windows of scroll steps and typing runs cost the recorder with those ten
// windows shown. Prints them.
// Usage: recording_bench <xtest_sender>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "automation/element_capture.h"
#include "automation/element_search.h"
#include "automation/event_grouping.h"
#include "automation/intent_recorder.h"
#include "automation/smart_actions.h"
#include "platform/x11/atspi_accessibility.h"
#include "platform/x11/x11_platform.h"
#include "support/gtk_fixture_app.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace pelliquart;
using namespace std::chrono_literals;

constexpr int capture_events = 50000;
constexpr int grouping_events = 100000;
constexpr int samples = 200;
// The grouping and the capture figures are each taken in five rounds, whose spread shows how steady they are.
constexpr int grouping_runs = 5;
constexpr int capture_rounds = 5;

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void sustained_capture(const char* sender) {
    auto platform = platform::x11::open_x11_platform();
    if (!platform) {
        std::printf("capture: no X display: %s\n", platform.error().c_str());
        return;
    }
    platform::SteadyClock clock;
    auto stop = std::make_shared<automation::StopChannel>();
    auto state = std::make_shared<automation::IntentRecordingState>(clock, stop);
    automation::StartSignal started;
    std::thread recorder(
        [&] { automation::run_intent_recording_thread(state, **platform, false, started, nullptr); });
    if (auto outcome = started.wait(2000ms); !outcome || !*outcome) {
        std::printf("capture: the recorder did not start\n");
        stop->send();
        recorder.join();
        return;
    }
    const auto begin = Clock::now();
    FILE* pipe = popen((std::string(sender) + " " + std::to_string(capture_events)).c_str(), "r");
    std::vector<long long> sent;
    long long value = 0;
    while (pipe && std::fscanf(pipe, "%lld", &value) == 1)
        sent.push_back(value);
    if (pipe) pclose(pipe);
    // Until the recorder has seen every move, or 5 s pass: only lost events keep it waiting that long.
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        std::lock_guard lock(state->events_mutex);
        if (state->events.size() >= sent.size() + 1) break;
    }
    stop->send();
    recorder.join();

    std::vector<bool> seen(sent.size(), false);
    std::vector<double> errors_ms;
    double last = 0;
    const long long start_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(state->start.time_since_epoch()).count();
    for (const auto& event : state->events) {
        if (event.type != 5 || !event.x || !event.y) continue;
        const int index = (int(*event.y) - 100) * 1000 + (int(*event.x) - 100);
        if (index < 0 || index >= int(sent.size()) || seen[index]) continue;
        seen[index] = true;
        const double stamped_ns = double(start_ns) + event.time * 1e9;
        errors_ms.push_back((stamped_ns - double(sent[index])) / 1e6);
        last = std::max(last, event.time);
    }
    const auto received = std::count(seen.begin(), seen.end(), true);
    const double first_sent = (double(sent.empty() ? 0 : sent.front()) - double(start_ns)) / 1e9;
    const double span = last - first_sent;
    std::printf("recorder capture: %zu moves sent, %ld recorded, %ld lost\n", sent.size(), long(received),
                long(sent.size()) - long(received));
    std::printf(
        "recorder capture rate: %.0f events/s (first send to last record %.3f s, whole run %.0f ms)\n",
        span > 0 ? double(received) / span : 0.0, span, ms_since(begin));
    std::printf("stamp error (record time - send time): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                percentile(errors_ms, 0.5), percentile(errors_ms, 0.99), percentile(errors_ms, 1.0));
}

std::vector<MacroEvent> scripted_recording() {
    std::vector<MacroEvent> events;
    events.reserve(grouping_events);
    for (int index = 0; events.size() < std::size_t(grouping_events); ++index) {
        const double time = index * 0.01;
        MacroEvent event;
        event.time = time;
        switch (index % 10) {
            case 0:
            case 1:
            case 2:
            case 3:  // typing
                event.type = 10;
                event.key_code = std::uint32_t(index % 30);
                break;
            case 4:
                event.type = 11;
                event.key_code = 0;
                break;
            case 5:
            case 6:
            case 7:  // moves
                event.type = 5;
                event.x = index % 1280;
                event.y = index % 1024;
                break;
            case 8:  // a click
                event.type = 1;
                event.x = 10;
                event.y = 10;
                event.click_type = "left";
                break;
            default:  // a scroll
                event.type = 22;
                event.x = 1;
                event.y = 1;
                event.scroll_dy = -1;
                break;
        }
        events.push_back(std::move(event));
    }
    return events;
}

// Page faults of this thread so far: the count that tells a run that wrote into memory new to the process
// (each first write of a page faults) from one that reused memory an earlier run freed.
long thread_page_faults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// One grouping of the scripted recording; answers its rate in events per second of wall time.
double grouping() {
    auto events = scripted_recording();
    // Wall time and processor time: on a busy machine the second shows the work alone.
    timespec cpu_before{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
    const long faults_before = thread_page_faults();
    const auto start = Clock::now();
    const auto grouped =
        automation::group_events(std::move(events), platform::default_drag_threshold, nullptr);
    const double elapsed = ms_since(start) / 1000.0;
    const long faults = thread_page_faults() - faults_before;
    timespec cpu_after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
    const double cpu =
        double(cpu_after.tv_sec - cpu_before.tv_sec) + double(cpu_after.tv_nsec - cpu_before.tv_nsec) / 1e9;
    std::printf(
        "grouping: %d events into %zu steps in %.1f ms (%.1f ms processor time, %ld page faults): %.2f M "
        "events/s (%.2f M events/s of processor time)\n",
        grouping_events, grouped.steps.size(), elapsed * 1000, cpu * 1000, faults,
        grouping_events / elapsed / 1e6, grouping_events / cpu / 1e6);
    return grouping_events / elapsed;
}

// Rounds of one figure: the median, and the spread between the lowest and the highest round.
std::string rounds_text(std::vector<double> values, const char* unit, double scale) {
    std::sort(values.begin(), values.end());
    char text[160];
    std::snprintf(text, sizeof text, "median %.2f %s over %zu runs (%.2f-%.2f, highest/lowest %.2fx)",
                  values[values.size() / 2] * scale, unit, values.size(), values.front() * scale,
                  values.back() * scale, values.front() > 0 ? values.back() / values.front() : 0.0);
    return text;
}

// A playback's control on the real clock that never cancels nor pauses.
class SteadyControl final : public automation::PlaybackControl {
  public:
    std::expected<void, std::string> check_cancel() override { return {}; }
    std::expected<void, std::string> wait_while_paused() override { return {}; }
    void report_smart_action(const automation::SmartActionEvent&) override {}
    std::expected<void, std::string> sleep_unless_cancelled(platform::Clock::Duration duration) override {
        clock_.sleep_for(duration);
        return {};
    }
    platform::Clock& clock() override { return clock_; }
    void set_click_window(std::optional<platform::ScreenWindow> window) override {
        window_ = std::move(window);
    }
    std::optional<platform::ScreenWindow> click_window() override { return window_; }
    platform::SteadyClock clock_;
    std::optional<platform::ScreenWindow> window_;
};

double stamp_ms(const automation::IntentRecordingState& state, const MacroEvent& event) {
    const auto start_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(state.start.time_since_epoch());
    return (double(start_ns.count()) + event.time * 1e9) / 1e6;
}

double now_ms() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// What the windows of typing runs and scroll steps cost the recorder, with the windows of the click delay
// figures shown: the recording thread's time per key with and without them (the keyboard focus's window at
// every key, its record at the first key of a run), and the time from sending a wheel step to its record
// (the capture finds the window under the pointer as its stream has the windows, the recorder makes its
// record) beside that of a plain move, which carries nothing.
void record_cost_figures(const std::shared_ptr<platform::Accessibility>& accessibility,
                         platform::Point over) {
    platform::SteadyClock clock;
    {
        automation::IntentRecordingState kept(clock, std::make_shared<automation::StopChannel>());
        kept.accessibility = accessibility;
        automation::IntentRecordingState bare(clock, std::make_shared<automation::StopChannel>());
        platform::CapturedEvent press;
        press.type = platform::EventType::LeftMouseDown;
        press.location = over;
        platform::CapturedEvent key;
        key.type = platform::EventType::KeyDown;
        key.key_code = 4;
        std::vector<double> first_ms;
        std::vector<double> inside_ms;
        std::vector<double> bare_ms;
        // Past the recorder's own log lines of its first callbacks.
        for (int warm = 0; warm < 25; ++warm) {
            automation::on_intent_tap_event(kept, key, nullptr);
            automation::on_intent_tap_event(bare, key, nullptr);
        }
        for (int sample = 0; sample < samples; ++sample) {
            automation::on_intent_tap_event(kept, press, nullptr);  // the next key begins a run
            auto start = Clock::now();
            automation::on_intent_tap_event(kept, key, nullptr);
            first_ms.push_back(ms_since(start));
            start = Clock::now();
            automation::on_intent_tap_event(kept, key, nullptr);
            inside_ms.push_back(ms_since(start));
            start = Clock::now();
            automation::on_intent_tap_event(bare, key, nullptr);
            bare_ms.push_back(ms_since(start));
        }
        std::printf(
            "recorder per key down: without windows p50 %.3f ms, p95 %.3f ms; inside a run p50 %.3f ms, "
            "p95 %.3f ms; first of a run (with its window record) p50 %.3f ms, p95 %.3f ms\n",
            percentile(bare_ms, 0.5), percentile(bare_ms, 0.95), percentile(inside_ms, 0.5),
            percentile(inside_ms, 0.95), percentile(first_ms, 0.5), percentile(first_ms, 0.95));
        std::printf(
            "row: recorder cost of the typing window per key, p95 (10 windows) | %.3f ms inside a run, "
            "%.3f ms at its first key\n",
            percentile(inside_ms, 0.95) - percentile(bare_ms, 0.95),
            percentile(first_ms, 0.95) - percentile(bare_ms, 0.95));
    }

    auto platform = platform::x11::open_x11_platform();
    auto sender = platform::x11::open_x11_platform();
    if (!platform || !sender) {
        std::printf("scroll records: no X display\n");
        return;
    }
    auto source = (*sender)->create_event_source();
    if (!source) {
        std::printf("scroll records: %s\n", source.error().c_str());
        return;
    }
    auto stop = std::make_shared<automation::StopChannel>();
    auto state = std::make_shared<automation::IntentRecordingState>(clock, stop);
    state->accessibility = accessibility;
    automation::StartSignal started;
    std::thread recorder(
        [&] { automation::run_intent_recording_thread(state, **platform, false, started, nullptr); });
    if (auto outcome = started.wait(2000ms); !outcome || !*outcome) {
        std::printf("scroll records: the recorder did not start\n");
        stop->send();
        recorder.join();
        return;
    }
    (void)(*source)->post_mouse(platform::EventType::MouseMoved, over, 0);
    // Sent one by one with a pause, so that the figure is the work on each and not a queue behind it.
    std::vector<double> scroll_sent;
    std::vector<double> move_sent;
    for (int sample = 0; sample < samples; ++sample) {
        scroll_sent.push_back(now_ms());
        (void)(*source)->post_scroll(1, 0);
        std::this_thread::sleep_for(2ms);
    }
    for (int sample = 0; sample < samples; ++sample) {
        move_sent.push_back(now_ms());
        (void)(*source)->post_mouse(platform::EventType::MouseMoved, {over.x + 1 + sample % 2, over.y}, 0);
        std::this_thread::sleep_for(2ms);
    }
    // Until the recorder has seen every step and move, or 5 s pass.
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(state->events_mutex);
            if (state->events.size() >= std::size_t(2 * samples + 1)) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    stop->send();
    recorder.join();
    std::vector<double> scroll_ms;
    std::vector<double> move_ms;
    int with_window = 0;
    for (const auto& event : state->events) {
        if (event.type == 22 && scroll_ms.size() < scroll_sent.size()) {
            scroll_ms.push_back(stamp_ms(*state, event) - scroll_sent[scroll_ms.size()]);
            if (event.window) ++with_window;
        } else if (event.type == 5 && event.x && *event.x != over.x && move_ms.size() < move_sent.size()) {
            move_ms.push_back(stamp_ms(*state, event) - move_sent[move_ms.size()]);
        }
    }
    std::printf(
        "send to record, 10 windows: wheel step p50 %.3f ms, p95 %.3f ms (%d of %zu with a window); plain "
        "move p50 %.3f ms, p95 %.3f ms\n",
        percentile(scroll_ms, 0.5), percentile(scroll_ms, 0.95), with_window, scroll_ms.size(),
        percentile(move_ms, 0.5), percentile(move_ms, 0.95));
    std::printf(
        "row: recorder cost of the scroll window per wheel step, p50 (10 windows) | %.3f ms (p95 %.3f "
        "ms)\n",
        percentile(scroll_ms, 0.5) - percentile(move_ms, 0.5),
        percentile(scroll_ms, 0.95) - percentile(move_ms, 0.95));
}

// What finding a click's recorded window and making sure it takes the click's place add to the click, with
// ten windows shown: the time playback spends before it posts a click that has a window record, and with the
// question after its press of which window took it.
void click_delay_figures() {
    constexpr int shown = 10;
    std::vector<std::unique_ptr<pelliquart::testing::FixtureApp>> apps;
    std::vector<pelliquart::testing::FixtureLayout> layouts;
    for (int index = 0; index < shown; ++index) {
        apps.push_back(std::make_unique<pelliquart::testing::FixtureApp>(
            std::vector<std::string>{"--at", std::to_string(40 + 60 * index), std::to_string(40 + 40 * index),
                                     "--title", "Window " + std::to_string(index)}));
    }
    for (auto& app : apps) {
        auto layout = pelliquart::testing::wait_until_ready(*app);
        if (!layout) {
            std::printf("click delay: a fixture window did not come up\n");
            return;
        }
        layouts.push_back(*layout);
    }
    auto opened = platform::x11::open_atspi_accessibility();
    if (!opened) {
        std::printf("click delay: %s\n", opened.error().c_str());
        return;
    }
    std::shared_ptr<platform::Accessibility> accessibility(std::move(*opened));
    automation::WindowDesk desk;
    desk.window_at = [&](platform::Point point) { return accessibility->window_taking_point(point); };
    desk.raise = [&](const platform::ScreenWindow& window) { return accessibility->raise_window(window); };
    desk.own_pid = getpid();
    automation::SmartClicks clicks(
        {}, [&](const WindowInfo& window) { return automation::find_window(*accessibility, window); }, {},
        std::move(desk));
    // The topmost window, so that nothing has to come forward: the figure is the lookup alone.
    const auto& top = layouts.back();
    const auto seen = accessibility->window_at_point(top.entry);
    const auto window = seen ? *seen : std::nullopt;
    if (!window) {
        std::printf("click delay: no window at the top fixture's field\n");
        return;
    }
    MacroEvent click;
    click.x = top.entry.x;
    click.y = top.entry.y;
    // The record as the recorder keeps it now, its class and kind included.
    if (auto record = automation::window_record(*accessibility, *window)) click.window = *record;
    // The press goes out through the source that checks, in one hold of the display, that the click's window
    // takes it: part of every click's delay.
    std::unique_ptr<platform::EventSource> source;
    std::unique_ptr<platform::Platform> input;
    if (auto opened_input = platform::x11::open_x11_platform()) {
        input = std::move(*opened_input);
        if (auto made = input->create_event_source()) source = std::move(*made);
    }
    if (!source) {
        std::printf("click delay: no event source\n");
        return;
    }
    SteadyControl control;
    std::vector<double> placing_ms;
    std::vector<double> delay_ms;
    int in_window = 0;
    int pressed_in_window = 0;
    for (int sample = 0; sample < samples; ++sample) {
        const auto start = Clock::now();
        const auto placed = clicks.place_click(click, control);
        placing_ms.push_back(ms_since(start));
        const auto* place = placed && *placed ? std::get_if<automation::ClickPlace>(&**placed) : nullptr;
        bool reached = false;
        if (place && place->window) {
            const platform::InputTarget target{place->window->id, std::nullopt};
            const auto pressed =
                source->post_button_into(platform::EventType::LeftMouseDown, place->point, 0, target);
            (void)source->post_button_into(platform::EventType::LeftMouseUp, place->point, 0, target);
            reached = pressed && pressed->reached;
        }
        delay_ms.push_back(ms_since(start));
        if (place && place->source == automation::ClickPlace::Source::Window) ++in_window;
        if (reached) ++pressed_in_window;
    }
    std::printf(
        "click delay with a window record, %d windows, placing alone: p50 %.2f ms, p95 %.2f ms (%d of %d in "
        "the window)\n",
        shown, percentile(placing_ms, 0.5), percentile(placing_ms, 0.95), in_window, samples);
    std::printf(
        "click delay with a window record, %d windows, placing and the checked press: p50 %.2f ms, "
        "p95 "
        "%.2f ms (%d of %d taken by the window)\n",
        shown, percentile(delay_ms, 0.5), percentile(delay_ms, 0.95), pressed_in_window, samples);
    std::printf(
        "row: extra delay of a click with a window record, p50 (10 windows) | %.2f ms (p95 %.2f ms) | "
        "goal < 5 ms\n",
        percentile(delay_ms, 0.5), percentile(delay_ms, 0.95));
    // The clicks above find the windows known from the click before; the first click of a playback finds
    // them on a connection that knows nothing of them yet.
    constexpr int first_samples = 20;
    std::vector<double> first_ms;
    int first_found = 0;
    for (int sample = 0; sample < first_samples; ++sample) {
        auto fresh = platform::x11::open_atspi_accessibility();
        if (!fresh) break;
        const auto start = Clock::now();
        const auto found = automation::find_window(**fresh, *click.window);
        first_ms.push_back(ms_since(start));
        if (found) ++first_found;
    }
    std::printf("finding the window at the first click, nothing known yet: p50 %.2f ms (%d of %d found)\n",
                percentile(first_ms, 0.5), first_found, first_samples);
    record_cost_figures(accessibility, top.entry);
}

void accessibility_figures() {
    pelliquart::testing::FixtureApp app;
    auto layout = pelliquart::testing::wait_until_ready(app);
    auto opened = platform::x11::open_atspi_accessibility();
    if (!layout || !opened) {
        std::printf("element capture: the fixture or the accessibility bus is missing\n");
        return;
    }
    std::shared_ptr<platform::Accessibility> accessibility(std::move(*opened));
    // The fixture's tree reaches the bus a moment after its window shows.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto info = automation::capture_element_at_point(*accessibility, layout->button.x, layout->button.y);
        if (info && info->title == "Count") break;
        std::this_thread::sleep_for(50ms);
    }
    std::vector<double> capture_ms;
    std::vector<double> round_p95;
    int named = 0;
    for (int round = 0; round < capture_rounds; ++round) {
        std::vector<double> round_ms;
        for (int sample = 0; sample < samples / capture_rounds; ++sample) {
            const auto start = Clock::now();
            auto info =
                automation::capture_element_at_point(*accessibility, layout->button.x, layout->button.y);
            round_ms.push_back(ms_since(start));
            if (info && info->role == "AXButton" && info->title == "Count") ++named;
        }
        round_p95.push_back(percentile(round_ms, 0.95));
        capture_ms.insert(capture_ms.end(), round_ms.begin(), round_ms.end());
    }
    std::printf("element capture per click: p50 %.2f ms, p95 %.2f ms (%d of %d named the button)\n",
                percentile(capture_ms, 0.5), percentile(capture_ms, 0.95), named, samples);
    std::printf(
        "row: element capture per click, p95 (GTK fixture) | %s of %d clicks each | goal <= 10 ms, "
        "stable over 5 runs\n",
        rounds_text(round_p95, "ms", 1).c_str(), samples / capture_rounds);

    platform::SteadyClock clock;
    automation::ElementSearch search(*accessibility, clock, getpid());
    ElementInfo query;
    query.role = "AXButton";
    query.title = "Count";
    const auto first_start = Clock::now();
    const auto first = search.find_element(query);
    const double first_ms = ms_since(first_start);
    std::vector<double> cached_ms;
    for (int sample = 0; sample < samples; ++sample) {
        const auto start = Clock::now();
        (void)search.find_element(query);
        cached_ms.push_back(ms_since(start));
    }
    std::printf("element search: first %.2f ms (%s), cached p50 %.2f ms, p95 %.2f ms\n", first_ms,
                first ? "found" : "not found", percentile(cached_ms, 0.5), percentile(cached_ms, 0.95));

    // The fixture stops answering (as a hung application does): every call into it waits for its limit.
    kill(app.pid(), SIGSTOP);
    automation::SmartClicks clicks([&](const ElementInfo& element, std::stop_token cancel) {
        return search.find_element(element, cancel);
    });
    SteadyControl control;
    ElementInfo missing = query;
    missing.title = "Missing";
    const auto start = Clock::now();
    MacroEvent missed_click;
    missed_click.element = missing;
    (void)clicks.place_click(missed_click, control);
    const double click_ms = ms_since(start);
    std::size_t most = clicks.running_searches();
    const auto returned = Clock::now();
    while (clicks.running_searches() > 0 && ms_since(returned) < 10000) {
        most = std::max(most, clicks.running_searches());
        std::this_thread::sleep_for(1ms);
    }
    std::printf(
        "abandoned search (application stopped): the click fell back after %.0f ms; the last abandoned "
        "search ended %.0f ms later; live search threads at the fallback %zu, now %zu\n",
        click_ms, ms_since(returned), most, clicks.running_searches());
    kill(app.pid(), SIGCONT);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: recording_bench <xtest_sender>\n");
        return 1;
    }
    sustained_capture(argv[1]);
    std::vector<double> rates;
    for (int run = 0; run < grouping_runs; ++run)
        rates.push_back(grouping());
    std::printf("row: grouping throughput (100,000 events) | %s | goal >= 2 M events/s, stable over 5 runs\n",
                rounds_text(rates, "M events/s", 1e-6).c_str());
    accessibility_figures();
    click_delay_figures();
    return 0;
}
