// Test helper: random draws that come from a script, so that every movement is known in advance.
#pragma once

#include <cstdint>
#include <mutex>

#include "keep_awake/random_source.h"

namespace pelliquart::testing {

class ScriptedRandom final : public keep_awake::RandomSource {
  public:
    // Every movement draws these: the angle's fraction of a turn, the distance's fraction, the extra pause.
    ScriptedRandom(double angle_fraction, double distance_fraction, std::uint32_t extra_pause_ms)
        : angle_(angle_fraction), distance_(distance_fraction), pause_(extra_pause_ms) {}

    double unit() override {
        std::lock_guard lock(mutex_);
        return (units_drawn_++ % 2 == 0) ? angle_ : distance_;
    }
    std::uint32_t below(std::uint32_t count) override { return pause_ < count ? pause_ : count - 1; }

  private:
    std::mutex mutex_;
    double angle_;
    double distance_;
    std::uint32_t pause_;
    std::uint64_t units_drawn_ = 0;
};

}  // namespace pelliquart::testing
