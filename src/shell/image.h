// An owned image of 8-bit RGBA pixels, as the shell takes it for icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelliquart::shell {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel (red, green, blue, alpha), rows top to bottom

    static RgbaImage blank(int width, int height) {
        return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 0)};
    }
    std::uint8_t* pixel(int x, int y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    const std::uint8_t* pixel(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

}  // namespace pelliquart::shell
