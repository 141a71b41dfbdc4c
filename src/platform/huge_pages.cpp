#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace pelliquart::platform {

namespace {

constexpr std::uintptr_t huge_page_size = std::uintptr_t{2} << 20;

}  // namespace

void reserve_in_huge_pages(std::string& text, std::size_t bytes) {
    text.reserve(bytes);
    if (bytes < own_mapping_size) return;
    // Whole huge pages inside the room only: the mapping's first and last pages hold the allocator's own
    // bookkeeping and stay as they are.
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const auto end = begin + text.capacity();
    const auto first = (begin + huge_page_size - 1) & ~(huge_page_size - 1);
    const auto last = end & ~(huge_page_size - 1);
    if (last <= first) return;
    // Advice only: a kernel without huge pages leaves the room as it is.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace pelliquart::platform
