#include "platform/heap_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace pelliquart::platform {
namespace {

// Blocks of the sizes a build of records allocates, each holding values that tell it from any other.
using Blocks = std::vector<std::unique_ptr<std::uint64_t[]>>;

std::size_t block_words(std::size_t index) {
    return index % 61 + 1;
}

std::uint64_t word(std::uint64_t seed, std::size_t index, std::size_t position) {
    return seed * 1000003 + index * 131 + position;
}

std::unique_ptr<std::uint64_t[]> block(std::uint64_t seed, std::size_t index) {
    auto words = std::make_unique<std::uint64_t[]>(block_words(index));
    for (std::size_t position = 0; position < block_words(index); ++position)
        words[position] = word(seed, index, position);
    return words;
}

Blocks fill(std::size_t count, std::uint64_t seed) {
    Blocks blocks(count);
    for (std::size_t index = 0; index < count; ++index)
        blocks[index] = block(seed, index);
    return blocks;
}

// How many blocks no longer hold what was written into them.
std::size_t changed(const Blocks& blocks, std::uint64_t seed) {
    std::size_t count = 0;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        for (std::size_t position = 0; position < block_words(index); ++position) {
            if (blocks[index][position] != word(seed, index, position)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

TEST(HeapPages, TheRoomLeavesWhatTheHeapHoldsIntactAndServesWhatComesAfter) {
    struct Case {
        const char* name;
        std::size_t room;
        bool own_thread;  // a thread's allocations come from a heap other than the main one
    };
    const std::vector<Case> cases = {
        {"too little to act on", std::size_t(1) << 20, false},
        {"one piece", std::size_t(12) << 20, false},
        {"several pieces", std::size_t(40) << 20, false},
        {"more than is ever given", std::size_t(300) << 20, false},
        {"several pieces on a thread of its own", std::size_t(40) << 20, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::size_t changed_before = 0;
        std::size_t changed_after = 0;
        std::size_t changed_again = 0;
        auto build = [&] {
            // Blocks written before the room is made lie in the spans gathered into huge pages around it.
            auto before = fill(20000, 1);
            // The room is held while the build runs: its threads fault pages in under what is written here.
            const auto room = prepare_heap_in_huge_pages(test.room);
            auto after = fill(80000, 2);
            // Half of what was built is freed and built again, as when a build's temporaries come and go.
            for (std::size_t index = 0; index < after.size(); index += 2)
                after[index].reset();
            auto again = fill(40000, 3);
            for (std::size_t index = 0; index < after.size(); index += 2)
                after[index] = block(2, index);
            changed_before = changed(before, 1);
            changed_after = changed(after, 2);
            changed_again = changed(again, 3);
        };
        if (test.own_thread) {
            std::thread(build).join();
        } else {
            build();
        }
        EXPECT_EQ(changed_before, 0u);
        EXPECT_EQ(changed_after, 0u);
        EXPECT_EQ(changed_again, 0u);
    }
}

TEST(HeapPages, FaultingASpanInLeavesWhatIsWrittenInAndAroundItIntact) {
    struct Case {
        const char* name;
        std::size_t span;
        std::size_t offset;  // where the span starts in its buffer, so that neither end need lie on a page
    };
    const std::vector<Case> cases = {
        {"too little to act on", std::size_t(1) << 20, 0},
        {"a span on page boundaries", std::size_t(12) << 20, 0},
        {"a span off page boundaries", std::size_t(24) << 20, 13},
        {"the size of a large answer", std::size_t(48) << 20, 4096 + 7},
    };
    const auto byte_at = [](std::size_t index) {
        return static_cast<unsigned char>(index * 31 + index / 4093);
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::size_t margin = 8192;
        const std::size_t size = test.offset + test.span + margin;
        auto buffer = std::make_unique<unsigned char[]>(size);
        // Bytes before and after the span were written before the helpers start and must survive them.
        for (std::size_t i = 0; i < test.offset; ++i)
            buffer[i] = byte_at(i);
        for (std::size_t i = test.offset + test.span; i < size; ++i)
            buffer[i] = byte_at(i);
        // Faulted in by helpers while the span is written, or at once before it is.
        for (const bool ahead : {true, false}) {
            SCOPED_TRACE(ahead ? "filled ahead" : "faulted in at once");
            for (std::size_t i = test.offset; i < test.offset + test.span; ++i)
                buffer[i] = 0;
            if (ahead) {
                const auto filling = fill_span_ahead(buffer.get() + test.offset, test.span);
                for (std::size_t i = test.offset; i < test.offset + test.span; ++i)
                    buffer[i] = byte_at(i);
            } else {
                fault_in_span(buffer.get() + test.offset, test.span);
                for (std::size_t i = test.offset; i < test.offset + test.span; ++i)
                    buffer[i] = byte_at(i);
            }
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < size; ++i)
                wrong += buffer[i] != byte_at(i) ? 1 : 0;
            EXPECT_EQ(wrong, 0u);
        }
    }
}

}  // namespace
}  // namespace pelliquart::platform
