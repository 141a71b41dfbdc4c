/*
 * Implements RandomSource over a Mersenne Twister kept per thread, so draws need no lock. Every
 * object returned shares its calling thread's generator.
 */
#include "keep_awake/random_source.h"

#include <random>

namespace pelliquart::keep_awake {
namespace {

std::mt19937_64& thread_generator() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

class ThreadRandomSource final : public RandomSource {
  public:
    double unit() override { return std::uniform_real_distribution<double>(0.0, 1.0)(thread_generator()); }
    std::uint32_t below(std::uint32_t count) override {
        // count - 1 is the inclusive upper bound, so below(50) draws 0 to 49.
        return std::uniform_int_distribution<std::uint32_t>(0, count - 1)(thread_generator());
    }
};

}  // namespace

std::shared_ptr<RandomSource> thread_random_source() {
    return std::make_shared<ThreadRandomSource>();
}

}  // namespace pelliquart::keep_awake
