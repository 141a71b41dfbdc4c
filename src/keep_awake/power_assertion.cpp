/*
 * Keeps the id of the single display-sleep assertion in an atomic, with 0 meaning none. Each
 * release first swaps the id out for 0, and only a caller that took a nonzero id asks the platform
 * to release it, so one id is never released twice. create answers the id already held instead of
 * making a second assertion.
 */
#include "keep_awake/power_assertion.h"

#include "log/log.h"

namespace pelliquart::keep_awake {

std::expected<std::uint32_t, std::string> PowerAssertion::create() {
    if (const auto held = id_.load(); held != 0) {
        logging::debug(caffeinate_target, "Power assertion already active (id={})", held);
        return held;
    }
    auto created = platform_->create_power_assertion(power_assertion_name);
    if (!created) {
        return std::unexpected("IOPMAssertionCreateWithName failed with error code " + created.error());
    }
    id_.store(*created);
    logging::info(caffeinate_target, "Created power assertion (id={}) to prevent display sleep", *created);
    return *created;
}

std::expected<void, std::string> PowerAssertion::release() {
    // Taking the id and clearing it is one atomic step, so two concurrent releases cannot both see
    // the same id.
    const auto taken = id_.exchange(0);
    if (taken == 0) return {};
    return release_taken(taken);
}

std::expected<void, std::string> PowerAssertion::release_if_held(std::uint32_t id) {
    // The swap succeeds only while the held id still equals `id`. For example, if 7 is held and a
    // request passes 5, nothing is released. A request whose assertion was already released or
    // replaced therefore leaves the current one alone.
    if (id == 0 || !id_.compare_exchange_strong(id, 0)) return {};
    return release_taken(id);
}

void PowerAssertion::release_without_waiting() {
    const auto taken = id_.exchange(0);
    if (taken == 0) return;
    platform_->release_power_assertion_without_waiting(taken);
    logging::info(caffeinate_target, "Release of power assertion (id={}) sent", taken);
}

std::expected<void, std::string> PowerAssertion::release_taken(std::uint32_t id) {
    // The id is already given up: a failed release is never tried again with it.
    auto released = platform_->release_power_assertion(id);
    if (!released) return std::unexpected("IOPMAssertionRelease failed with error code " + released.error());
    logging::info(caffeinate_target, "Released power assertion (id={}), display sleep restored", id);
    return {};
}

}  // namespace pelliquart::keep_awake
