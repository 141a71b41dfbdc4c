#include "updates/version_compare.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace pelliquart::updates {
namespace {

// Digits only, after at most one leading "+"; anything else, and a value beyond 64 bits, reads as 0.
std::uint64_t part_number(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return 0;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return 0;
    return value;
}

// Every part between dots, empty ones included: the empty text is one empty part.
std::vector<std::uint64_t> parts(std::string_view version) {
    std::vector<std::uint64_t> numbers;
    while (true) {
        const auto dot = version.find('.');
        numbers.push_back(part_number(version.substr(0, dot)));
        if (dot == std::string_view::npos) return numbers;
        version.remove_prefix(dot + 1);
    }
}

}  // namespace

bool is_newer_version(std::string_view latest, std::string_view current) {
    const auto latest_parts = parts(latest);
    const auto current_parts = parts(current);
    const std::size_t length = std::max(latest_parts.size(), current_parts.size());
    for (std::size_t index = 0; index < length; ++index) {
        const std::uint64_t mine = index < latest_parts.size() ? latest_parts[index] : 0;
        const std::uint64_t theirs = index < current_parts.size() ? current_parts[index] : 0;
        if (mine != theirs) return mine > theirs;
    }
    return false;
}

}  // namespace pelliquart::updates
