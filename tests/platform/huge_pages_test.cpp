#include "platform/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace pelliquart::platform {
namespace {

// The kernel's flags of the mapping that holds `address` ("hg" is the huge-page advice), from
// /proc/self/smaps; none when no mapping holds it.
std::optional<std::string> mapping_flags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return std::nullopt;
}

bool advised(const std::string& text) {
    // The middle of the room: its first and last huge page may be left out.
    const auto flags = mapping_flags(text.data() + text.capacity() / 2);
    return flags && flags->find(" hg") != std::string::npos;
}

TEST(HugePages, OnlyARoomOfItsOwnMappingIsAdvised) {
    struct Case {
        std::size_t bytes;
        bool advised;
    };
    const Case cases[] = {
        {own_mapping_size + 4103, true},  // off a page boundary
        {own_mapping_size * 2, true},
        {own_mapping_size - 1, false},  // may lie in the heap, whose ranges are never advised
        {64 << 10, false},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        std::string text;
        reserve_in_huge_pages(text, bytes);
        ASSERT_GE(text.capacity(), bytes);
        EXPECT_EQ(advised(text), expected);
        // The whole room takes what is written, the allocator's own bytes around it untouched.
        text.assign(bytes, 'x');
        EXPECT_EQ(text.size(), bytes);
        EXPECT_EQ(text.front(), 'x');
        EXPECT_EQ(text.back(), 'x');
    }
}

}  // namespace
}  // namespace pelliquart::platform
