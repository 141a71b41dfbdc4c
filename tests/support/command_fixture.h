// Test helper: the back end's command path on the headless shell (run time, application handle, dispatcher),
// with a call that waits, bounded, for the one answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "commands/app.h"
#include "commands/command_registry.h"
#include "commands/dispatcher.h"
#include "shell/headless/headless_shell.h"

namespace pelliquart::testing {

// Members are built in declaration order: runtime_, then shell_, then app_, which takes both by
// reference. They are destroyed in reverse order.
class CommandFixture {
  public:
    // The handler is installed before start(), so the first command finds a dispatcher. A failed
    // start is only recorded by EXPECT_TRUE, and the test goes on.
    explicit CommandFixture(CommandRegistry registry, std::vector<shell::WindowInfo> windows = {},
                            RuntimeOptions runtime = {2, 1})
        : runtime_(runtime),
          shell_({"/nonexistent/data", "/nonexistent/data/logs"}, std::move(windows)),
          app_(shell_, runtime_) {
        shell_.install_command_handler(std::make_shared<Dispatcher>(app_, std::move(registry)));
        EXPECT_TRUE(shell_.start());
    }
    // The shell is stopped before the run time is shut down, and both happen before any member is
    // destroyed.
    ~CommandFixture() {
        shell_.stop();
        runtime_.shutdown();
    }

    // Starts a command and leaves its answer to come.
    std::future<shell::Reply::Answer> start(std::string command, Json arguments,
                                            std::string window = "main") {
        // The shared promise keeps the callback copyable and outlives a dropped future. A second
        // answer would make set_value throw std::future_error.
        auto answer = std::make_shared<std::promise<shell::Reply::Answer>>();
        auto future = answer->get_future();
        shell_.invoke(std::move(command), std::move(arguments), std::move(window),
                      [answer](shell::Reply::Answer value) { answer->set_value(std::move(value)); });
        return future;
    }

    shell::Reply::Answer call(std::string command, Json arguments = Json::object(),
                              std::string window = "main") {
        auto future = start(std::move(command), std::move(arguments), std::move(window));
        // After the ten-second bound, a non-fatal failure is recorded and an error is returned. A
        // late answer still lands in the promise that the callback keeps.
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return std::unexpected(std::string("no answer"));
        }
        return future.get();
    }

    App& app() { return app_; }
    shell::HeadlessShell& shell() { return shell_; }

  private:
    Runtime runtime_;
    shell::HeadlessShell shell_;
    App app_;
};

// Builds an error answer in the same form that call() returns, for comparing with it.
inline shell::Reply::Answer error(std::string text) {
    return std::unexpected(std::move(text));
}

}  // namespace pelliquart::testing
