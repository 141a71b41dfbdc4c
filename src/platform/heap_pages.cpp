#include "platform/heap_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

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

#ifdef MADV_POPULATE_WRITE
constexpr int madv_populate_write = MADV_POPULATE_WRITE;
#else
constexpr int madv_populate_write = 23;  // Linux 5.14 and later; older kernels refuse it
#endif

#ifdef MADV_COLLAPSE
constexpr int madv_collapse = MADV_COLLAPSE;
#else
constexpr int madv_collapse = 25;        // Linux 6.1 and later; older kernels refuse it, which costs nothing
#endif

// "always" gives huge pages unasked; "never" gives none, asked or not.
bool kernel_gives_huge_pages() {
    static const bool gives = [] {
        std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string modes;
        std::getline(file, modes);
        return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
    }();
    return gives;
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

// At most this many threads fault the room in, each at least two huge pages.
constexpr unsigned most_fillers = 8;

struct Piece {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// Faults in every `parts`-th huge page of the pieces from `part` on, lowest first, as the allocator hands the
// room out from the bottom. Neither call changes what the build wrote, and a span handed back to the system
// meanwhile is refused on its own.
void fill_room(const std::vector<Piece>& pieces, unsigned part, unsigned parts, const std::stop_token& stop) {
    unsigned turn = 0;
    for (const auto& piece : pieces) {
        for (auto span = round_down(piece.begin, huge_page); span < piece.end; span += huge_page, ++turn) {
            if (stop.stop_requested()) return;
            if (turn % parts != part) continue;
            // A 2 MB span that already holds a written small page would go on faulting 4 KB at a time: the
            // allocator's bookkeeping at each piece's ends was written before the advice, and an earlier
            // build may have left such pages there. The kernel gathers those spans into huge pages, keeping
            // what they hold; a span with nothing written is refused at once.
            advise(span, span + huge_page, madv_collapse);
            advise(std::max(span, piece.begin), std::min(piece.end, span + huge_page), madv_populate_write);
        }
    }
}

HeapRoom start_fillers(std::vector<Piece> pieces, std::size_t bytes) {
    const auto huge_pages = static_cast<unsigned>(bytes / huge_page);
    const unsigned parts =
        std::clamp(std::min(std::thread::hardware_concurrency(), huge_pages / 2), 1u, most_fillers);
    std::vector<std::jthread> fillers;
    // The fillers start together once all are made: a thread's stack is mapped under the lock that a filler
    // holds while it faults a span in, so threads made while others fill wait for them.
    auto start = std::make_shared<std::latch>(1);
    struct Release {
        std::latch& start;
        ~Release() { start.count_down(); }
    } release{*start};
    try {
        fillers.reserve(parts);
        for (unsigned part = 0; part < parts; ++part) {
            fillers.emplace_back([pieces, part, parts, start](std::stop_token stop) {
                start->wait();
                fill_room(pieces, part, parts, stop);
            });
        }
    } catch (const std::system_error&) {
        // No more threads: those made fill the room on their own, and the build faults in the rest.
    } catch (const std::bad_alloc&) {
    }
    return HeapRoom(std::move(fillers));
}

}  // namespace

HeapRoom prepare_heap_in_huge_pages(std::size_t bytes) {
#ifdef __GLIBC__
    if (!kernel_gives_huge_pages() || bytes < least_room) return {};
    // glibc moves both limits up to these values itself once a large block is freed; held here from the
    // start, the room handed back below stays in the heap.
    static std::once_flag limits;
    std::call_once(limits, [] {
        mallopt(M_MMAP_THRESHOLD, mmap_threshold);
        mallopt(M_TRIM_THRESHOLD, trim_threshold);
    });
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (page == 0) return {};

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
    if (count == 0) return {};
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < count; ++i)
        pieces.push_back({round_down(begins[i], page), round_up(ends[i], page)});
    return start_fillers(std::move(pieces), bytes);
#else
    (void)bytes;
    return {};
#endif
}

HeapRoom fill_span_ahead(void* begin, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (page == 0 || bytes < least_room) return {};
    const auto first = round_up(reinterpret_cast<std::uintptr_t>(begin), page);
    const auto last = round_down(reinterpret_cast<std::uintptr_t>(begin) + bytes, page);
    if (kernel_gives_huge_pages())
        advise(round_up(first, huge_page), round_down(last, huge_page), MADV_HUGEPAGE);
    return start_fillers({{first, last}}, bytes);
}

void fault_in_span(void* begin, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    if (kernel_gives_huge_pages())
        advise(round_up(start, huge_page), round_down(start + bytes, huge_page), MADV_HUGEPAGE);
    if (page == 0 || bytes < 16 * page) return;
    advise(round_up(start, page), round_down(start + bytes, page), madv_populate_write);
}

}  // namespace pelliquart::platform
