// Declaring page commands: each subsystem adds its commands with their arguments (read by key, in the order
// given), the managed state they take, and a body that runs inline on the main thread or as a task on the
// worker pool. Arguments and state are read before the body runs; the first that fails answers the call.
#pragma once

#include <fmt/format.h>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <concepts>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/app.h"
#include "commands/arrival_order.h"
#include "model/json.h"
#include "model/json_read.h"
#include "model/json_write.h"
#include "shell/shell.h"

namespace pelliquart {

// What a body knows of the call it serves.
struct CommandContext {
    App& app;
    std::string_view command;
    std::string_view window;  // label of the calling window
};

// A JSON value already written as text, for answers that need a form of their own.
struct JsonText {
    std::string text;
};

// An argument read by its key. An optional type reads an absent key or null as none.
template <class T>
struct Arg {
    using Value = T;
    std::string_view key;
};

// Managed state taken by type; `field` names it in the error when it was never registered.
template <class T>
struct State {
    using Value = std::shared_ptr<T>;
    std::string_view field;
};

template <class T>
Arg<T> arg(std::string_view key) {
    return {key};
}

// An argument that a reader of its own reads, sharing its work out among the helpers of the run time's
// blocking pool that it is given (a large save's event lists); it answers the value or the reader's error.
template <class T>
struct PooledArg {
    using Value = T;
    using Reader = std::expected<T, ReadError> (*)(const Json& value, const asio::any_io_executor& pool);
    std::string_view key;
    Reader read;
};

template <class T>
PooledArg<T> pooled_arg(std::string_view key, typename PooledArg<T>::Reader read) {
    return {key, read};
}

template <class T>
State<T> state(std::string_view field) {
    return {field};
}

namespace dispatch_detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
    using Inner = T;
};

template <class T>
struct is_awaitable : std::false_type {};
template <class T>
struct is_awaitable<asio::awaitable<T>> : std::true_type {
    using Inner = T;
};

inline const Json* argument_value(const Json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

inline std::string invalid_argument_text(const CommandContext& context, std::string_view key,
                                         const ReadError& error) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, context.command, error.message);
}

inline std::string missing_argument_text(const CommandContext& context, std::string_view key) {
    return fmt::format("command {} missing required key {}", context.command, key);
}

template <class T>
std::expected<T, std::string> read_parameter(const CommandContext& context, const Json& arguments,
                                             const Arg<T>& parameter) {
    const Json* value = argument_value(arguments, parameter.key);
    if constexpr (is_optional<T>::value) {
        if (value == nullptr || value->is_null()) return T{};
        auto read = read_from_value<typename is_optional<T>::Inner>(*value);
        if (!read) return std::unexpected(invalid_argument_text(context, parameter.key, read.error()));
        return T(std::move(*read));
    } else {
        if (value == nullptr) return std::unexpected(missing_argument_text(context, parameter.key));
        auto read = read_from_value<T>(*value);
        if (!read) return std::unexpected(invalid_argument_text(context, parameter.key, read.error()));
        return std::move(*read);
    }
}

template <class T>
std::expected<T, std::string> read_parameter(const CommandContext& context, const Json& arguments,
                                             const PooledArg<T>& parameter) {
    const Json* value = argument_value(arguments, parameter.key);
    if (value == nullptr) return std::unexpected(missing_argument_text(context, parameter.key));
    auto read = parameter.read(*value, context.app.runtime().blocking());
    if (!read) return std::unexpected(invalid_argument_text(context, parameter.key, read.error()));
    return std::move(*read);
}

template <class T>
std::expected<std::shared_ptr<T>, std::string> read_parameter(const CommandContext& context, const Json&,
                                                              const State<T>& parameter) {
    auto value = context.app.state().get<T>();
    if (value) return value;
    return std::unexpected(
        fmt::format("state not managed for field `{}` on command `{}`. You must call `.manage()` before "
                    "using this command",
                    parameter.field, context.command));
}

template <class... Params>
using Values = std::tuple<typename Params::Value...>;

// Reads the parameters in order; the first failure is the answer.
template <class... Params>
std::expected<Values<Params...>, std::string> read_parameters(const CommandContext& context,
                                                              const Json& arguments,
                                                              const std::tuple<Params...>& parameters) {
    std::tuple<std::optional<typename Params::Value>...> read;
    std::optional<std::string> failure;
    std::apply(
        [&](const auto&... parameter) {
            auto read_one = [&](const auto& one, auto& slot) {
                if (failure) return;
                auto value = read_parameter(context, arguments, one);
                if (!value) {
                    failure = std::move(value.error());
                    return;
                }
                slot.emplace(std::move(*value));
            };
            std::apply([&](auto&... slot) { (read_one(parameter, slot), ...); }, read);
        },
        parameters);
    if (failure) return std::unexpected(std::move(*failure));
    return std::apply([](auto&... slot) { return Values<Params...>(std::move(*slot)...); }, read);
}

// Writes a body's result to the reply: no value is null, a JsonText goes as it is, anything else through the
// record writer.
template <class Result>
void deliver(shell::Reply& reply, Result&& result) {
    if (!result) {
        reply.reject(std::move(result.error()));
        return;
    }
    using Value = typename std::remove_cvref_t<Result>::value_type;
    if constexpr (std::is_void_v<Value>) {
        reply.resolve("null");
    } else if constexpr (std::is_same_v<Value, JsonText>) {
        reply.resolve(std::move(result->text));
    } else {
        reply.resolve(write_json_text(*result));
    }
}

inline std::string failure_text(std::string_view command, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return fmt::format("command {} failed: {}", command, error.what());
    } catch (...) {
        return fmt::format("command {} failed", command);
    }
}

template <class Body, class... Params>
void run_inline(App& app, shell::Invocation invocation, Body& body, const std::tuple<Params...>& parameters) {
    const CommandContext context{app, invocation.command, invocation.window};
    try {
        auto values = read_parameters(context, invocation.arguments, parameters);
        if (!values) return invocation.reply.reject(std::move(values.error()));
        deliver(invocation.reply,
                std::apply([&](auto&... value) { return body(context, std::move(value)...); }, *values));
    } catch (...) {
        invocation.reply.reject(failure_text(invocation.command, std::current_exception()));
    }
}

// The task's frame owns the invocation, the body and the parameters until the answer is given.
template <class Body, class... Params>
asio::awaitable<void> run_task(App& app, shell::Invocation invocation, std::shared_ptr<Body> body,
                               std::tuple<Params...> parameters) {
    const CommandContext context{app, invocation.command, invocation.window};
    std::exception_ptr failure;
    try {
        auto values = read_parameters(context, invocation.arguments, parameters);
        if (!values) {
            invocation.reply.reject(std::move(values.error()));
            co_return;
        }
        auto call = [&](auto&... value) { return (*body)(context, std::move(value)...); };
        using Returned = decltype(std::apply(call, *values));
        if constexpr (is_awaitable<Returned>::value) {
            deliver(invocation.reply, co_await std::apply(call, *values));
        } else {
            deliver(invocation.reply, std::apply(call, *values));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) invocation.reply.reject(failure_text(invocation.command, failure));
}

}  // namespace dispatch_detail

class CommandRegistry {
  public:
    enum class Runs { Inline, Task };

    struct Entry {
        Runs runs;
        // Answers the invocation's reply exactly once, now (inline) or from a task it starts.
        std::function<void(App&, shell::Invocation)> start;
    };

    // A body for the main thread: short, never waiting on anything. It returns std::expected<T, std::string>
    // (T void for a null answer, JsonText for text written elsewhere, else any writable value).
    template <class Body, class... Params>
    void add_inline(std::string name, Body body, Params... parameters) {
        add(std::move(name), Runs::Inline,
            [body = std::move(body), parameters = std::make_tuple(parameters...)](
                App& app, shell::Invocation invocation) mutable {
                dispatch_detail::run_inline(app, std::move(invocation), body, parameters);
            });
    }

    // A body for the worker pool, returning the same as above or an asio::awaitable of it.
    template <class Body, class... Params>
    void add_task(std::string name, Body body, Params... parameters) {
        add(std::move(name), Runs::Task,
            [body = std::make_shared<Body>(std::move(body)), parameters = std::make_tuple(parameters...)](
                App& app, shell::Invocation invocation) {
                app.runtime().spawn(dispatch_detail::run_task(app, std::move(invocation), body, parameters));
            });
    }

    // As add_task, for a command whose calls must take effect in the order they arrive: each task starts
    // its body (arguments included) only after the task of the previous call has answered.
    template <class Body, class... Params>
    void add_task_in_arrival_order(std::string name, Body body, Params... parameters) {
        auto order = std::make_shared<ArrivalOrder>();
        orders_.push_back(order);
        add(std::move(name), Runs::Task,
            [body = std::make_shared<Body>(std::move(body)), parameters = std::make_tuple(parameters...),
             order](App& app, shell::Invocation invocation) {
                const std::uint64_t ticket = order->take_ticket();
                app.runtime().spawn([](App& app, shell::Invocation invocation, std::shared_ptr<Body> body,
                                       std::tuple<Params...> parameters, std::shared_ptr<ArrivalOrder> order,
                                       std::uint64_t ticket) -> asio::awaitable<void> {
                    ArrivalOrder::Turn turn(*order, ticket);
                    // Without a turn the process is quitting: the call is dropped unanswered.
                    if (!co_await order->wait_turn(ticket)) co_return;
                    co_await dispatch_detail::run_task(app, std::move(invocation), std::move(body),
                                                       std::move(parameters));
                }(app, std::move(invocation), body, parameters, order, ticket));
            });
    }

    // The command of that exact name, or null.
    const Entry* find(std::string_view name) const {
        auto found = entries_.find(std::string(name));
        return found == entries_.end() ? nullptr : &found->second;
    }

    std::size_t size() const { return entries_.size(); }

    // For the process's exit, while the pools still run: lets the calls of every command in arrival order
    // that were accepted so far run to their end, until `deadline`, then closes those orders, so that no call
    // still waiting for its turn is started or left holding one. Answers whether all of them ended in time.
    bool finish_calls_in_arrival_order(std::chrono::steady_clock::time_point deadline) const {
        bool all_ended = true;
        for (const auto& order : orders_)
            all_ended = order->wait_until_finished(deadline) && all_ended;
        for (const auto& order : orders_)
            order->close();
        return all_ended;
    }

    // Whether a call of a command in arrival order was accepted and has not ended yet.
    bool calls_in_arrival_order_unfinished() const {
        for (const auto& order : orders_)
            if (order->has_unfinished()) return true;
        return false;
    }

  private:
    void add(std::string name, Runs runs, std::function<void(App&, shell::Invocation)> start) {
        // One body per name: a second registration is a programming error that must show at once.
        auto [position, inserted] = entries_.try_emplace(std::move(name), Entry{runs, std::move(start)});
        if (!inserted) std::terminate();
    }

    std::unordered_map<std::string, Entry> entries_;
    std::vector<std::shared_ptr<ArrivalOrder>> orders_;
};

}  // namespace pelliquart
