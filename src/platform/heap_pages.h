// Room in huge pages for a large build of small records, and the pages of a large text faulted in before it
// is written. On some virtual machines each first write of a
// 4 KB page costs tens of microseconds, so a build that writes tens of megabytes of records into memory new
// to the process spends more on those faults than on the building itself; a 2 MB page faults once for 512.
#pragma once

#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace pelliquart::platform {

// Room being made ready while a build runs in it: threads that fault its pages in ahead of the build. Where
// the host backs a virtual machine's memory only as it is first written, those faults cost as much as the
// build itself, and the host serves the faults of several processors faster than those of one. The threads
// only map pages, never write into them, so the build may use the room from the start. Going out of scope
// stops and joins them.
class HeapRoom {
  public:
    HeapRoom() = default;
    explicit HeapRoom(std::vector<std::jthread> fillers) : fillers_(std::move(fillers)) {}

  private:
    std::vector<std::jthread> fillers_;
};

// Lets about `bytes` of what the calling thread allocates next come from memory that faults in 2 MB pages,
// where the kernel gives them on request, and has it faulted in while the caller builds; keep the answer
// for as long as the build runs. Nothing is allocated in the end: the room is handed back to the allocator
// at once, ready for the build. Does nothing for less than a few huge pages, where the system gives none, or
// with an allocator other than glibc's. The first call that acts also sets glibc's mmap and trim thresholds
// to the highest values glibc moves them to on its own (32 MB and 64 MB), so that the room stays in the heap.
[[nodiscard]] HeapRoom prepare_heap_in_huge_pages(std::size_t bytes);

// Has the pages of a span that the caller is about to write from its start faulted in ahead of the writing,
// in 2 MB pages where the kernel gives them on request, by threads of their own. A virtual machine whose
// balloon hands free memory back to its host pays the host for every first write to memory that has lain
// free for a few seconds, a few tens of milliseconds for tens of megabytes, whichever page size; shared out
// among the helpers, those faults mostly happen while the writer is still busy with what comes before. Keep
// the answer while the writing runs and while the span stays mapped; it stops and joins the helpers as it
// goes. Does nothing for less than a few huge pages.
[[nodiscard]] HeapRoom fill_span_ahead(void* begin, std::size_t bytes);

// Has the pages of a span that the caller is about to write faulted in now, on the calling thread, rather
// than one fault per page as it is written; its whole 2 MB spans in huge pages where the kernel gives them on
// request. For spans too short to be worth helpers. Does nothing for less than 16 pages.
void fault_in_span(void* begin, std::size_t bytes);

}  // namespace pelliquart::platform
