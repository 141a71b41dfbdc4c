// The display-sleep assertion that keep-awake holds: at most one per process, its id kept here (0 when none
// is held). Only `create` sets the id and only the releases set it back to 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pelliquart::keep_awake {

inline constexpr std::string_view caffeinate_target = "pelliquart_lib::keep_awake::caffeinate";
inline constexpr std::string_view power_assertion_name = "Pelliquart Keep-Awake";

class PowerAssertion {
  public:
    explicit PowerAssertion(std::shared_ptr<platform::Platform> platform) : platform_(std::move(platform)) {}

    // Holds the assertion; answers its id (the one already held, when there is one).
    std::expected<std::uint32_t, std::string> create();
    // Releases whatever assertion is held; none held is success.
    std::expected<void, std::string> release();
    // Releases the assertion only while `id` is the one held, so that a request never ends another's.
    std::expected<void, std::string> release_if_held(std::uint32_t id);
    // Releases whatever assertion is held without waiting for the answer: the application is quitting.
    void release_without_waiting();

    std::uint32_t held() const { return id_.load(); }

  private:
    std::expected<void, std::string> release_taken(std::uint32_t id);

    std::shared_ptr<platform::Platform> platform_;
    std::atomic<std::uint32_t> id_{0};
};

}  // namespace pelliquart::keep_awake
