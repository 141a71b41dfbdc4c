// The command harness: boots the back end on the headless shell, reads one command per line on standard input
// ({"cmd": NAME, "args": {...}, "window": LABEL}) and writes each answer ({"ok": VALUE} or {"err": TEXT}) in
// input order, and each emitted event ({"event": NAME, "payload": VALUE}) as it happens. A tool for tests and
// for trying commands by hand; not part of the product. Input goes through the X11 platform of the display
// in $DISPLAY; `--fake-platform` puts the tests' fake in its place (trusted, input only noted), and without a
// display every input service reports that it is missing.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/logging_setup.h"
#include "app/setup.h"
#include "commands/app.h"
#include "commands/dispatcher.h"
#include "config/app_context.h"
#include "log/logger.h"
#include "model/json_writer.h"
#include "platform/unavailable_platform.h"
#include "platform/x11/atspi_accessibility.h"
#include "platform/x11/x11_platform.h"
#include "shell/app_dirs.h"
#include "shell/bridge_rules.h"
#include "shell/headless/headless_desktop.h"
#include "shell/headless/headless_shell.h"
#include "support/fake_platform.h"

namespace pelliquart {
namespace {

// How long the harness waits, after its input ends, for the commands still running.
constexpr std::chrono::seconds answer_wait_limit{120};

// The configured windows, as the headless shell keeps them: label, visibility at start and size.
std::vector<shell::WindowInfo> configured_windows(const AppContext& context) {
    std::vector<shell::WindowInfo> windows;
    for (const auto& window : context.windows) {
        if (!window.create_at_start) continue;
        windows.push_back(
            {window.label, window.visible, false, std::nullopt, {window.size.width, window.size.height}});
    }
    return windows;
}

// Writes whole lines to standard output, answers in input order.
class Output {
  public:
    void event(const shell::EmittedEvent& event) {
        std::string line = "{\"event\":";
        append_json_string(line, event.name);
        line += ",\"payload\":" + event.payload_json + "}";
        std::lock_guard lock(mutex_);
        write(line);
    }

    std::size_t expect_answer() {
        std::lock_guard lock(mutex_);
        waiting_.emplace_back();
        return next_ + waiting_.size() - 1;
    }

    void answer(std::size_t index, const shell::Reply::Answer& answer) {
        std::string line;
        if (answer) {
            line = "{\"ok\":" + *answer + "}";
        } else {
            line = "{\"err\":";
            append_json_string(line, answer.error());
            line += "}";
        }
        std::lock_guard lock(mutex_);
        waiting_[index - next_] = std::move(line);
        while (!waiting_.empty() && waiting_.front()) {
            write(*waiting_.front());
            waiting_.pop_front();
            ++next_;
        }
        if (waiting_.empty()) all_answered_.notify_all();
    }

    bool wait_for_all(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return all_answered_.wait_for(lock, limit, [this] { return waiting_.empty(); });
    }

  private:
    void write(const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    std::mutex mutex_;
    std::condition_variable all_answered_;
    // Only the answers not yet written, from the one numbered `next_` on: a long session must not keep every
    // answer it ever gave.
    std::deque<std::optional<std::string>> waiting_;
    std::size_t next_ = 0;
};

struct Command {
    std::string name;
    Json arguments = Json::object();
    std::string window = "main";
};

std::expected<Command, std::string> parse_command(const std::string& line) {
    Json input = Json::parse(line, nullptr, false);
    if (input.is_discarded() || !input.is_object())
        return std::unexpected(std::string("input is not a JSON object"));
    Command command;
    auto name = input.find("cmd");
    if (name == input.end() || !name->is_string())
        return std::unexpected(std::string("\"cmd\" must be a string"));
    command.name = name->get<std::string>();
    if (auto arguments = input.find("args"); arguments != input.end())
        command.arguments = std::move(*arguments);
    if (auto window = input.find("window"); window != input.end()) {
        if (!window->is_string()) return std::unexpected(std::string("\"window\" must be a string"));
        command.window = window->get<std::string>();
    }
    return command;
}

std::shared_ptr<platform::Platform> open_platform(bool fake) {
    if (fake) {
        static platform::SteadyClock clock;
        return std::make_shared<testing::FakePlatform>(clock);
    }
    auto opened = platform::x11::open_x11_platform();
    if (opened) return std::move(*opened);
    return platform::make_unavailable_platform(opened.error());
}

int run(bool fake_platform) {
    auto context = build_app_context();
    if (!context) {
        std::cerr << context.error() << '\n';
        return 1;
    }
    auto dirs = shell::resolve_app_dirs(context->identifier);
    if (!dirs) {
        std::cerr << dirs.error() << '\n';
        return 1;
    }
    Output output;
    Runtime runtime;
    shell::HeadlessShell shell(*dirs, configured_windows(*context));
    App app(shell, runtime);
    shell::HeadlessDesktop desktop;
    app.set_desktop(desktop.services());
    shell.set_event_listener([&output](const shell::EmittedEvent& event) { output.event(event); },
                             shell::EventRecord::ListenerOnly);

    // Standard output carries the harness's own lines, so the console copy of the log goes to standard error.
    auto logger = configure_logging({stderr, &shell, dirs->logs});
    if (!logger) {
        std::cerr << logger.error() << '\n';
        return 1;
    }
    logging::install_logger(*logger);
    app.state().manage(open_platform(fake_platform));
    if (!fake_platform) {
        if (auto accessibility = platform::x11::open_atspi_accessibility()) {
            app.state().manage(std::shared_ptr<platform::Accessibility>(std::move(*accessibility)));
        }
    }

    const SetupSteps steps = product_setup_steps();
    shell.install_setup_hook([&app, &steps] { return setup(app, steps); });
    shell.install_command_handler(std::make_shared<Dispatcher>(app, build_command_registry()));
    if (auto started = shell.start(); !started) {
        std::cerr << started.error() << '\n';
        logging::install_logger(nullptr);
        return 1;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::size_t index = output.expect_answer();
        auto command = parse_command(line);
        if (!command) {
            output.answer(index, std::unexpected("harness: " + command.error()));
            continue;
        }
        // Refused as the bridge refuses it: a parsed value would keep only the last of the two.
        if (auto refusal = shell::duplicate_key_refusal(line, command->name)) {
            output.answer(index, std::unexpected(*refusal));
            continue;
        }
        shell.invoke(std::move(command->name), std::move(command->arguments), std::move(command->window),
                     [&output, index](shell::Reply::Answer answer) { output.answer(index, answer); });
    }

    const bool finished = output.wait_for_all(answer_wait_limit);
    shell.stop();
    runtime.shutdown();
    logging::install_logger(nullptr);
    if (!finished) {
        std::cerr << "harness: some commands did not answer in time\n";
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace pelliquart

int main(int argc, char** argv) {
    const bool fake_platform = argc > 1 && std::string_view(argv[1]) == "--fake-platform";
    return pelliquart::run(fake_platform);
}
