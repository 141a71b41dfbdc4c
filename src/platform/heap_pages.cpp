#include "platform/heap_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pelliquart::platform {
namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t(2) << 20;
constexpr std::size_t least_room = 4 * huge_page;
// glibc serves a request below its mmap threshold from the heap it keeps, larger ones from mappings of
// their own that go back to the system when freed. Pieces stay below the threshold as it is held here.
constexpr int mmap_threshold = 32 << 20;
constexpr std::size_t piece_size = std::size_t(24) << 20;
// Freed room at the top of a heap beyond the trim threshold goes back to the system at once: the room stays
// below it, so that handing it back to the allocator keeps it.
constexpr int trim_threshold = 64 << 20;
constexpr std::size_t most_room = std::size_t(48) << 20;

#ifdef MADV_COLLAPSE
constexpr int madv_collapse = MADV_COLLAPSE;
#else
constexpr int madv_collapse = 25;  // Linux 6.1 and later; older kernels refuse it, which costs nothing
#endif

// "always" gives huge pages unasked; "never" gives none, asked or not.
bool kernel_gives_huge_pages() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(file, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

std::uintptr_t round_down(std::uintptr_t value, std::uintptr_t unit) {
    return value / unit * unit;
}

std::uintptr_t round_up(std::uintptr_t value, std::uintptr_t unit) {
    return round_down(value + unit - 1, unit);
}

void advise(std::uintptr_t begin, std::uintptr_t end, int advice) {
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

}  // namespace

void prepare_heap_in_huge_pages(std::size_t bytes) {
#ifdef __GLIBC__
    static const bool gives_huge_pages = kernel_gives_huge_pages();
    if (!gives_huge_pages || bytes < least_room) return;
    // glibc moves both limits up to these values itself once a large block is freed; held here from the
    // start, the room handed back below stays in the heap.
    static std::once_flag limits;
    std::call_once(limits, [] {
        mallopt(M_MMAP_THRESHOLD, mmap_threshold);
        mallopt(M_TRIM_THRESHOLD, trim_threshold);
    });
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (page == 0) return;

    bytes = std::min(bytes, most_room);
    std::array<std::uintptr_t, most_room / piece_size> begins{};
    std::array<std::uintptr_t, most_room / piece_size> ends{};
    std::size_t count = 0;
    for (std::size_t taken = 0; taken < bytes && count < begins.size(); taken += piece_size) {
        const std::size_t size = std::min(piece_size, bytes - taken);
        void* piece = std::malloc(size);
        if (!piece) break;
        begins[count] = reinterpret_cast<std::uintptr_t>(piece);
        ends[count] = begins[count] + size;
        // Pieces taken one after another from the heap's top lie side by side, so that their advice joins
        // into one span.
        advise(round_down(begins[count], page), round_up(ends[count], page), MADV_HUGEPAGE);
        ++count;
    }
    for (std::size_t i = 0; i < count; ++i)
        std::free(reinterpret_cast<void*>(begins[i]));
    // A 2 MB span that already holds a written small page goes on faulting 4 KB at a time: the allocator's
    // bookkeeping in front of and behind each piece was written before the advice, and an earlier build may
    // have left such pages there. The kernel gathers those spans into huge pages, keeping what they hold;
    // spans with nothing written are left alone, and a span it cannot gather is refused on its own.
    for (std::size_t i = 0; i < count; ++i) {
        for (auto span = round_down(begins[i] - 1, huge_page); span <= ends[i]; span += huge_page)
            advise(span, span + huge_page, madv_collapse);
    }
#else
    (void)bytes;
#endif
}

}  // namespace pelliquart::platform
