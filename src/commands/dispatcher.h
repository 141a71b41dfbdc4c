// The back end's handler of page commands: selects the command by its exact name and starts it; an unknown
// name is left to the shell, which answers "Command <name> not found". Keeps no record of running tasks.
#pragma once

#include <chrono>

#include "commands/app.h"
#include "commands/command_registry.h"
#include "shell/shell.h"

namespace pelliquart {

class Dispatcher final : public shell::CommandHandler {
  public:
    Dispatcher(App& app, CommandRegistry commands) : app_(app), commands_(std::move(commands)) {}

    bool invoke(shell::Invocation& invocation) override {
        const auto* entry = commands_.find(invocation.command);
        if (entry == nullptr) return false;
        entry->start(app_, std::move(invocation));
        return true;
    }

    // At the process's exit: see CommandRegistry::finish_calls_in_arrival_order.
    bool finish_calls_in_arrival_order(std::chrono::steady_clock::time_point deadline) const {
        return commands_.finish_calls_in_arrival_order(deadline);
    }

    bool calls_in_arrival_order_unfinished() const { return commands_.calls_in_arrival_order_unfinished(); }

  private:
    App& app_;
    const CommandRegistry commands_;
};

}  // namespace pelliquart
