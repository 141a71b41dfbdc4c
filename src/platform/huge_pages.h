// Backing a large buffer that the code fills once with huge pages: memory the process has never written costs
// one fault per 2 MiB instead of one per 4 KiB, which on a virtual machine whose host takes freed memory back
// is most of the time it takes to fill it. Only for a buffer of its own mapping, never for the heap's ranges.
#pragma once

#include <cstddef>
#include <string>

namespace pelliquart::platform {

// The size from which the C library serves an allocation from a mapping of its own, which freeing unmaps:
// glibc's mmap threshold never rises above 32 MiB on 64-bit systems, and nothing here lowers or raises it.
inline constexpr std::size_t own_mapping_size = std::size_t{32} << 20;

// Reserves `bytes` in `text`; from own_mapping_size on, the reserved room is backed by huge pages where the
// kernel can give them. The advice lives and ends with that mapping.
void reserve_in_huge_pages(std::string& text, std::size_t bytes);

}  // namespace pelliquart::platform
