// The random draws of a pointer movement, behind an interface so that tests can script them.
#pragma once

#include <cstdint>
#include <memory>

namespace pelliquart::keep_awake {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Uniform in [0, 1).
    virtual double unit() = 0;
    // Uniform whole number in [0, count); count is at least 1.
    virtual std::uint32_t below(std::uint32_t count) = 0;
};

// Draws from a generator of the calling thread, seeded once per thread from the system's entropy.
std::shared_ptr<RandomSource> thread_random_source();

}  // namespace pelliquart::keep_awake
