/*
 * Builds a Platform whose every call fails or says no, all with one reason string. Calls that
 * answer an expected value give back that reason as the error, the trust and capture probes answer
 * false, and calls with no answer do nothing. The class sits in an unnamed namespace, so
 * make_unavailable_platform is the only way to get one.
 */
#include "platform/unavailable_platform.h"

namespace pelliquart::platform {
namespace {

// drag_threshold and raise_thread_priority keep the base defaults: 8 points and no raised
// priority.
class UnavailablePlatform final : public Platform {
  public:
    // The reason is moved in and kept for the object's life; each failing call copies it.
    explicit UnavailablePlatform(std::string reason) : reason_(std::move(reason)) {}

    std::expected<std::unique_ptr<EventSource>, std::string> create_event_source() override {
        return missing();
    }
    std::expected<std::unique_ptr<InputCapture>, std::string> open_capture() override { return missing(); }
    // Nothing was ever posted here, and nothing can be.
    void close_input() override {}
    // Always untrusted, and asking the user cannot change that here.
    bool is_input_trusted() override { return false; }
    bool prompt_input_trust() override { return false; }
    bool probe_screen_capture() override { return false; }
    std::expected<Rect, std::string> main_display_bounds() override { return missing(); }
    std::expected<std::vector<WindowOwner>, std::string> window_owners() override { return missing(); }
    std::expected<std::vector<ProcessEntry>, std::string> running_processes() override { return missing(); }
    std::expected<std::uint32_t, std::string> create_power_assertion(std::string_view) override {
        return missing();
    }
    std::expected<void, std::string> release_power_assertion(std::uint32_t) override { return missing(); }
    // No assertion can have been made here, so there is nothing to release.
    void release_power_assertion_without_waiting(std::uint32_t) override {}
    std::expected<std::string, std::string> executable_path() override { return missing(); }
    std::expected<void, std::string> reveal_in_file_manager(const std::string&) override { return missing(); }
    std::expected<ToolExit, std::string> run_tool(const std::vector<std::string>&) override {
        return missing();
    }

  private:
    // Converts implicitly to any expected<T, std::string>, which lets this one helper serve every
    // return type above.
    std::unexpected<std::string> missing() const { return std::unexpected(reason_); }

    std::string reason_;
};

}  // namespace

std::unique_ptr<Platform> make_unavailable_platform(std::string reason) {
    return std::make_unique<UnavailablePlatform>(std::move(reason));
}

}  // namespace pelliquart::platform
