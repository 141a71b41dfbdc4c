// Room in huge pages for a large build of small records. On some virtual machines each first write of a
// 4 KB page costs tens of microseconds, so a build that writes tens of megabytes of records into memory new
// to the process spends more on those faults than on the building itself; a 2 MB page faults once for 512.
#pragma once

#include <cstddef>

namespace pelliquart::platform {

// Lets about `bytes` of what the calling thread allocates next come from memory that faults in 2 MB pages,
// where the kernel gives them on request. Nothing is allocated in the end: the room is handed back to the
// allocator at once, ready for the build. Does nothing for less than a few huge pages, where the system
// gives none, or with an allocator other than glibc's. The first call that acts also sets glibc's mmap and
// trim thresholds to the highest values glibc moves them to on its own (32 MB and 64 MB), so that the room
// stays in the heap.
void prepare_heap_in_huge_pages(std::size_t bytes);

}  // namespace pelliquart::platform
