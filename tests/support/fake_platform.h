// A scriptable stand-in for the platform: a scripted capture stream, a log of posted input stamped with a
// (virtual) clock, and switches for trust and for the failure of each service.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"

namespace pelliquart::testing {

struct PostedEvent {
    enum class Kind { Mouse, Key, Scroll };
    platform::Clock::TimePoint at{};
    Kind kind = Kind::Mouse;
    platform::EventType mouse_type = platform::EventType::MouseMoved;
    platform::Point point;
    std::uint32_t button = 0;
    std::uint16_t key_code = 0;
    platform::KeyDirection direction = platform::KeyDirection::Down;
    std::uint64_t flags = 0;
    std::int32_t scroll_dy = 0;
    std::int32_t scroll_dx = 0;
    friend bool operator==(const PostedEvent&, const PostedEvent&) = default;
};

// A press, release or wheel steps posted through a check of who takes its point, posted or withheld.
struct CheckedPost {
    PostedEvent event;  // as it is, or would have been, among the posted events
    platform::InputTarget target;
    platform::Point at;  // the point looked at: a scroll's is the pointer's
    platform::Arrival arrival;
    friend bool operator==(const CheckedPost&, const CheckedPost&) = default;
};

// Each switch set makes that service fail with the text "fake <service> failure".
struct FakeFailures {
    bool event_source = false;
    bool mouse = false;
    bool key_down = false;
    bool key_up = false;
    bool scroll = false;
    bool pointer_location = false;
    bool capture = false;
    bool display_bounds = false;
    bool window_owners = false;
    bool processes = false;
    bool power_create = false;
    bool power_release = false;
    bool executable_path = false;
    bool tools = false;
};

class FakePlatform : public platform::Platform {
  public:
    explicit FakePlatform(platform::Clock& clock) : clock_(clock) {}

    // Switches and scripted answers.
    void set_trusted(bool trusted);
    void set_screen_capture(bool allowed);
    void set_failures(const FakeFailures& failures);
    void set_pointer(platform::Point point);
    void set_display_bounds(platform::Rect bounds);
    // The desktop's drag threshold; the toolkits' default until set.
    void set_drag_threshold(double threshold);
    void set_window_owners(std::vector<platform::WindowOwner> owners);
    void set_processes(std::vector<platform::ProcessEntry> processes);
    void set_executable_path(std::string path);
    void set_tool_exit_code(int code);
    // Which window takes each point for the checked posts (nothing: the bare desktop); until set, every
    // target takes every point.
    void set_point_taker(std::function<std::optional<platform::PointTaker>(platform::Point)> taker);
    // Appends one slice of input: the next dispatch of an open capture delivers exactly these events.
    void script_capture(std::vector<platform::CapturedEvent> slice);
    // The next dispatch in the script fails as a capture does that the display closed; later slices go to
    // a capture opened again.
    void script_capture_interruption();
    int captures_opened() const;
    // What a request for a raised thread priority does (on the asking thread) and answers; nothing by
    // default.
    void on_raise_thread_priority(std::function<std::unique_ptr<platform::RaisedThreadPriority>()> raise);

    // What happened.
    std::vector<PostedEvent> posted() const;
    // Every checked post, whether it went out (and is among the posted events too) or was withheld.
    std::vector<CheckedPost> checked_posts() const;
    std::map<std::uint32_t, std::string> active_power_assertions() const;
    std::vector<std::vector<std::string>> tool_runs() const;
    bool input_closed() const;
    // The releases asked for without waiting, by assertion id.
    std::vector<std::uint32_t> released_without_waiting() const;
    std::vector<std::string> revealed_paths() const;
    int trust_queries() const;
    int trust_prompts() const;

    // platform::Platform
    std::expected<std::unique_ptr<platform::EventSource>, std::string> create_event_source() override;
    std::expected<std::unique_ptr<platform::InputCapture>, std::string> open_capture() override;
    void close_input() override;
    bool is_input_trusted() override;
    bool prompt_input_trust() override;
    bool probe_screen_capture() override;
    std::expected<platform::Rect, std::string> main_display_bounds() override;
    double drag_threshold() override;
    std::expected<std::vector<platform::WindowOwner>, std::string> window_owners() override;
    std::expected<std::vector<platform::ProcessEntry>, std::string> running_processes() override;
    std::expected<std::uint32_t, std::string> create_power_assertion(std::string_view reason) override;
    std::expected<void, std::string> release_power_assertion(std::uint32_t id) override;
    void release_power_assertion_without_waiting(std::uint32_t id) override;
    std::expected<std::string, std::string> executable_path() override;
    std::expected<void, std::string> reveal_in_file_manager(const std::string& path) override;
    std::expected<platform::ToolExit, std::string> run_tool(const std::vector<std::string>& argv) override;
    std::unique_ptr<platform::RaisedThreadPriority> raise_thread_priority() override;

  private:
    friend class FakeEventSource;
    friend class FakeCapture;

    std::expected<void, std::string> record_post(PostedEvent event, bool failure, const char* service);
    // Records a checked post, posted unless it is `withholdable` and the target does not take its point.
    std::expected<platform::Arrival, std::string> record_checked_post(CheckedPost checked, bool withholdable,
                                                                      bool failure, const char* service);
    // Nothing when the script is empty; an interruption is a slice that failed.
    std::optional<std::expected<std::vector<platform::CapturedEvent>, std::string>> next_capture_slice();
    FakeFailures failures() const;
    platform::Point pointer() const;

    platform::Clock& clock_;
    mutable std::mutex mutex_;
    bool trusted_ = true;
    bool screen_capture_ = true;
    FakeFailures failures_;
    platform::Point pointer_{};
    platform::Rect display_bounds_{0, 0, 1440, 900};
    double drag_threshold_ = platform::default_drag_threshold;
    std::vector<platform::WindowOwner> window_owners_;
    std::vector<platform::ProcessEntry> processes_;
    std::string executable_path_ = "/usr/bin/pelliquart";
    int tool_exit_code_ = 0;
    std::deque<std::expected<std::vector<platform::CapturedEvent>, std::string>> capture_script_;
    int captures_opened_ = 0;
    bool input_closed_ = false;
    std::vector<std::uint32_t> released_without_waiting_;
    std::function<std::unique_ptr<platform::RaisedThreadPriority>()> raise_;
    std::vector<PostedEvent> posted_;
    std::vector<CheckedPost> checked_posts_;
    std::function<std::optional<platform::PointTaker>(platform::Point)> point_taker_;
    std::map<std::uint32_t, std::string> power_assertions_;
    std::uint32_t next_power_id_ = 1;
    std::vector<std::vector<std::string>> tool_runs_;
    std::vector<std::string> revealed_paths_;
    int trust_queries_ = 0;
    int trust_prompts_ = 0;
};

}  // namespace pelliquart::testing
