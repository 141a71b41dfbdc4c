// Measures the X11 capture and synthesis: a burst of synthesised pointer moves, how many the capture
// delivers, how fast, the delay from post to delivery, and what one synthesised event costs. Prints the
// figures.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/x11/x11_platform.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace pelliquart::platform;

constexpr int burst = 10000;

// Every move of the burst goes to its own point, so the point names the move.
Point point_of(int index) {
    return {double(100 + index % 1000), double(100 + index / 1000)};
}
int index_of(Point point) {
    return (int(point.y) - 100) * 1000 + (int(point.x) - 100);
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[rank];
}

}  // namespace

int main() {
    auto observer = x11::open_x11_platform();
    auto other = x11::open_x11_platform();
    if (!observer || !other) {
        std::fprintf(stderr, "no X display: %s\n",
                     observer ? other.error().c_str() : observer.error().c_str());
        return 1;
    }
    auto capture = (*observer)->open_capture();
    auto source = (*other)->create_event_source();
    if (!capture || !source) {
        std::fprintf(stderr, "capture or synthesis unavailable\n");
        return 1;
    }

    std::vector<Clock::time_point> posted(burst);
    std::vector<Clock::time_point> arrived(burst);
    std::vector<bool> seen(burst, false);
    std::atomic<int> arrivals = 0;
    std::atomic<bool> stop = false;
    std::thread recorder([&] {
        while (!stop.load()) {
            (*capture)->dispatch(std::chrono::milliseconds(10), [&](const CapturedEvent& event) {
                if (event.type != EventType::MouseMoved) return;
                const int index = index_of(event.location);
                if (index < 0 || index >= burst || seen[index]) return;
                seen[index] = true;
                arrived[index] = Clock::now();
                arrivals.fetch_add(1);
            });
        }
    });

    // Start from a point outside the burst so that its first move is a real move.
    (void)(*source)->post_mouse(EventType::MouseMoved, {50, 50}, 0);
    const auto start = Clock::now();
    int failed = 0;
    for (int index = 0; index < burst; ++index) {
        posted[index] = Clock::now();
        if (!(*source)->post_mouse(EventType::MouseMoved, point_of(index), 0)) ++failed;
    }
    const auto posted_all = Clock::now();
    // 5 s: far longer than the capture ever lags; only lost events keep it waiting that long.
    const auto deadline = posted_all + std::chrono::seconds(5);
    while (arrivals.load() < burst && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    recorder.join();

    std::vector<double> delays_ms;
    Clock::time_point last_arrival = start;
    for (int index = 0; index < burst; ++index) {
        if (!seen[index]) continue;
        delays_ms.push_back(
            std::chrono::duration<double, std::milli>(arrived[index] - posted[index]).count());
        last_arrival = std::max(last_arrival, arrived[index]);
    }
    const int received = arrivals.load();
    const double span_s = std::chrono::duration<double>(last_arrival - start).count();
    const double post_us = std::chrono::duration<double, std::micro>(posted_all - start).count() / burst;

    std::printf("capture burst: %d moves synthesised (%d failed), %d captured, %d lost\n", burst, failed,
                received, burst - received);
    std::printf("capture rate: %.0f events/s (first post to last delivery %.3f s)\n",
                span_s > 0 ? received / span_s : 0.0, span_s);
    std::printf("post to capture: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(delays_ms, 0.5),
                percentile(delays_ms, 0.99), percentile(delays_ms, 1.0));
    std::printf("synthesis: %.1f us per move (post and XSync)\n", post_us);
    return received == burst ? 0 : 2;
}
