// Test helper: a child process that talks in lines (the GTK fixture application, the command harness), with
// a pipe to its standard input when asked, its standard output read line by line with a bounded wait, and an
// end at the test's end.
#pragma once

#include <gtest/gtest.h>

#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelliquart::testing {

class LineChild {
  public:
    // `environment`: variables set on top of this process's own.
    explicit LineChild(std::vector<std::string> argv,
                       std::vector<std::pair<std::string, std::string>> environment = {},
                       bool with_input = false) {
        std::vector<gchar*> arguments;
        for (auto& argument : argv)
            arguments.push_back(argument.data());
        arguments.push_back(nullptr);
        gchar** envp = g_get_environ();
        for (const auto& [name, value] : environment)
            envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, arguments.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                      nullptr, &pid_, with_input ? &input_ : nullptr, &output_, nullptr,
                                      &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
        g_strfreev(envp);
    }
    ~LineChild() {
        close_input();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    LineChild(const LineChild&) = delete;
    LineChild& operator=(const LineChild&) = delete;

    pid_t pid() const { return pid_; }

    // Whether the child goes on running: false once it has ended in any way, a crash included.
    bool running() {
        if (pid_ <= 0) return false;
        if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
        pid_ = 0;  // reaped
        return false;
    }

    void write_line(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void close_input() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    // Reads lines until one starts with `prefix`; answers it, or nothing after `patience`.
    std::optional<std::string> wait_for(const std::string& prefix,
                                        std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.starts_with(prefix)) return line;
            }
            pollfd descriptor{output_, POLLIN, 0};
            if (poll(&descriptor, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t count = read(output_, chunk, sizeof chunk);
            if (count <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
        return std::nullopt;
    }

  private:
    GPid pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

}  // namespace pelliquart::testing
