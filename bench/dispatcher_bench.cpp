// Measures page commands through the dispatcher in process: 100,000 `greet` calls, first handed straight to
// the dispatcher, then through the headless shell's bridge (posted to its main thread, answer awaited).
// Prints calls per second and the median and 99th-percentile latency of one call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

#include "app/commands.h"
#include "app/logging_setup.h"
#include "commands/app.h"
#include "commands/dispatcher.h"
#include "log/logger.h"
#include "shell/headless/headless_shell.h"

namespace pelliquart {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int call_count = 100'000;

void report(const char* name, std::vector<double>& latencies_us, double total_seconds) {
    std::sort(latencies_us.begin(), latencies_us.end());
    const auto at = [&](double fraction) {
        return latencies_us[static_cast<std::size_t>(fraction *
                                                     static_cast<double>(latencies_us.size() - 1))];
    };
    std::printf("%-28s %9.0f calls/s   p50 %7.2f us   p99 %7.2f us\n", name, call_count / total_seconds,
                at(0.50), at(0.99));
}

int run() {
    char pattern[] = "/tmp/pelliquart-bench-XXXXXX";
    const std::filesystem::path temp = ::mkdtemp(pattern);
    // greet writes one log line per call; the file is its only output here so the console stays readable.
    auto logger = configure_logging({nullptr, nullptr, temp / "logs"});
    if (!logger) {
        std::fprintf(stderr, "%s\n", logger.error().c_str());
        return 1;
    }
    logging::install_logger(*logger);

    Runtime runtime;
    shell::HeadlessShell shell({temp, temp / "logs"}, {});
    App app(shell, runtime);
    auto dispatcher = std::make_shared<Dispatcher>(app, build_command_registry());
    shell.install_command_handler(dispatcher);
    if (!shell.start()) return 1;

    const Json arguments = {{"name", "Ada"}};
    std::vector<double> latencies(call_count);
    std::size_t answered = 0;

    auto started = Clock::now();
    for (int i = 0; i < call_count; ++i) {
        const auto before = Clock::now();
        shell::Invocation invocation{
            "greet", arguments, "main",
            shell::Reply([&answered](shell::Reply::Answer answer) { answered += answer.has_value(); })};
        dispatcher->invoke(invocation);
        latencies[static_cast<std::size_t>(i)] =
            std::chrono::duration<double, std::micro>(Clock::now() - before).count();
    }
    report("dispatcher, direct", latencies, std::chrono::duration<double>(Clock::now() - started).count());

    started = Clock::now();
    for (int i = 0; i < call_count; ++i) {
        const auto before = Clock::now();
        std::promise<void> done;
        shell.invoke("greet", arguments, "main", [&](shell::Reply::Answer answer) {
            answered += answer.has_value();
            done.set_value();
        });
        done.get_future().wait();
        latencies[static_cast<std::size_t>(i)] =
            std::chrono::duration<double, std::micro>(Clock::now() - before).count();
    }
    report("headless bridge, round trip", latencies,
           std::chrono::duration<double>(Clock::now() - started).count());

    shell.stop();
    runtime.shutdown();
    logging::install_logger(nullptr);
    std::filesystem::remove_all(temp);
    if (answered != 2 * call_count) {
        std::fprintf(stderr, "only %zu of %d calls answered\n", answered, 2 * call_count);
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace pelliquart

int main() {
    return pelliquart::run();
}
