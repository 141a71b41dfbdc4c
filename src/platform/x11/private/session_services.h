// Services of the desktop session that need no X input: power assertions over the session bus (with the X
// screen-saver extension as fallback), the process table, the executable's path and system tools.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/x11/private/connection.h"

namespace pelliquart::platform::x11 {

class PowerAssertions {
  public:
    explicit PowerAssertions(std::shared_ptr<XConnection> connection) : connection_(std::move(connection)) {}
    ~PowerAssertions();

    std::expected<std::uint32_t, std::string> create(std::string_view reason);
    std::expected<void, std::string> release(std::uint32_t id);
    // Sends the release and returns: a screen-saver service that never answers holds nothing up.
    void release_without_waiting(std::uint32_t id);

  private:
    enum class Kind { BusInhibit, ScreenSaverSuspend };
    struct Assertion {
        Kind kind;
        std::uint32_t cookie;
    };

    // Takes the assertion out of the table; none when no assertion has that id.
    std::optional<Assertion> take(std::uint32_t id);
    // False when the display refused.
    bool resume_screen_saver();

    std::shared_ptr<XConnection> connection_;
    std::mutex mutex_;
    std::map<std::uint32_t, Assertion> assertions_;
    std::uint32_t next_id_ = 1;
};

std::expected<std::string, std::string> read_executable_path();
std::expected<std::vector<ProcessEntry>, std::string> read_process_table();
std::expected<ToolExit, std::string> run_tool_and_wait(const std::vector<std::string>& argv);
// Starts a tool without waiting; the child is reaped without this process's help.
std::expected<void, std::string> start_tool(const std::vector<std::string>& argv);
std::expected<void, std::string> show_in_file_manager(const std::string& path);
// Starts a folder opener unless the one this function started last is still running; then it does nothing
// and succeeds. At most one opener runs at a time, however often it is asked for.
std::expected<void, std::string> open_folder_once(const std::vector<std::string>& argv);

}  // namespace pelliquart::platform::x11
