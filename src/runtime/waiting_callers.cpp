/*
 * Keeps callers in a map keyed by rising tickets under one mutex; close marks the list closed and
 * moves every caller out, so later keeps give their caller back and later deliveries find nothing.
 */
#include "runtime/waiting_callers.h"

namespace pelliquart {

std::expected<WaitingCallers::Ticket, std::unique_ptr<WaitingCallers::Caller>> WaitingCallers::keep(
    std::unique_ptr<Caller> caller) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::move(caller));
    // Tickets count up from 0 and are never reused.
    const Ticket ticket = next_ticket_++;
    callers_.emplace(ticket, std::move(caller));
    return ticket;
}

std::vector<std::unique_ptr<WaitingCallers::Caller>> WaitingCallers::close() {
    std::map<Ticket, std::unique_ptr<Caller>> callers;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        callers.swap(callers_);
    }
    std::vector<std::unique_ptr<Caller>> taken;
    taken.reserve(callers.size());
    for (auto& [ticket, caller] : callers)
        taken.push_back(std::move(caller));
    return taken;
}

}  // namespace pelliquart
