#include "tray/tray_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace pelliquart::tray {
namespace {

// The logo is drawn on a 24 x 24 view box, the same geometry as the pages' logo.
constexpr float view_box = 24.0f;
constexpr float corner_radius = 5.0f;
constexpr float stroke_half_width = 1.0f;
// 4 x 4 samples a pixel: enough for smooth edges at 32 pixels without a rasteriser of its own.
constexpr int samples_per_axis = 4;

struct Point {
    float x;
    float y;
};

struct Segment {
    Point from;
    Point to;
};

// The arrow's outline (closed) and its tail, with round caps and joins: a point is on the stroke when it lies
// within half the stroke width of any segment.
constexpr std::array<Segment, 5> stroke_segments = {{
    {{6.0f, 6.0f}, {10.2f, 17.0f}},
    {{10.2f, 17.0f}, {11.8f, 12.4f}},
    {{11.8f, 12.4f}, {16.4f, 10.8f}},
    {{16.4f, 10.8f}, {6.0f, 6.0f}},
    {{12.6f, 12.6f}, {17.6f, 17.6f}},
}};

struct Stop {
    float offset;
    std::array<float, 3> colour;
};

// #636BFF at the top-left corner, #A77BFF in the middle, #3DFFC5 at the bottom-right corner.
constexpr std::array<Stop, 3> gradient_stops = {{
    {0.0f, {0x63, 0x6B, 0xFF}},
    {0.5f, {0xA7, 0x7B, 0xFF}},
    {1.0f, {0x3D, 0xFF, 0xC5}},
}};

float distance_to_segment(Point p, const Segment& s) {
    const float dx = s.to.x - s.from.x;
    const float dy = s.to.y - s.from.y;
    const float length_squared = dx * dx + dy * dy;
    float t = ((p.x - s.from.x) * dx + (p.y - s.from.y) * dy) / length_squared;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p.x - (s.from.x + t * dx), p.y - (s.from.y + t * dy));
}

bool inside_rounded_square(Point p) {
    if (p.x < 0 || p.y < 0 || p.x > view_box || p.y > view_box) return false;
    const float cx = std::clamp(p.x, corner_radius, view_box - corner_radius);
    const float cy = std::clamp(p.y, corner_radius, view_box - corner_radius);
    return std::hypot(p.x - cx, p.y - cy) <= corner_radius;
}

bool on_stroke(Point p) {
    return std::ranges::any_of(
        stroke_segments, [p](const Segment& s) { return distance_to_segment(p, s) <= stroke_half_width; });
}

// The gradient runs along the diagonal from (0, 0) to (24, 24).
std::array<float, 3> gradient_at(Point p) {
    const float t = std::clamp((p.x + p.y) / (2 * view_box), 0.0f, 1.0f);
    for (std::size_t i = 1; i < gradient_stops.size(); ++i) {
        const auto& low = gradient_stops[i - 1];
        const auto& high = gradient_stops[i];
        if (t > high.offset) continue;
        const float f = (t - low.offset) / (high.offset - low.offset);
        return {low.colour[0] + (high.colour[0] - low.colour[0]) * f,
                low.colour[1] + (high.colour[1] - low.colour[1]) * f,
                low.colour[2] + (high.colour[2] - low.colour[2]) * f};
    }
    return gradient_stops.back().colour;
}

std::uint8_t channel(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

}  // namespace

shell::RgbaImage load_tray_icon() {
    auto image = shell::RgbaImage::blank(tray_icon_size, tray_icon_size);
    const float scale = view_box / tray_icon_size;
    constexpr int samples = samples_per_axis * samples_per_axis;
    for (int y = 0; y < tray_icon_size; ++y) {
        for (int x = 0; x < tray_icon_size; ++x) {
            int covered = 0;
            int stroked = 0;
            for (int sy = 0; sy < samples_per_axis; ++sy) {
                for (int sx = 0; sx < samples_per_axis; ++sx) {
                    const Point p{(x + (sx + 0.5f) / samples_per_axis) * scale,
                                  (y + (sy + 0.5f) / samples_per_axis) * scale};
                    if (!inside_rounded_square(p)) continue;
                    ++covered;
                    if (on_stroke(p)) ++stroked;
                }
            }
            if (covered == 0) continue;
            const auto base = gradient_at({(x + 0.5f) * scale, (y + 0.5f) * scale});
            const float white_share = static_cast<float>(stroked) / static_cast<float>(covered);
            auto* pixel = image.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                pixel[c] = channel(base[c] + (255.0f - base[c]) * white_share);
            pixel[3] = channel(255.0f * static_cast<float>(covered) / samples);
        }
    }
    return image;
}

shell::RgbaImage paint_recording_overlay(shell::RgbaImage icon) {
    constexpr float radius = 5.5f;
    constexpr float inner_radius = 4.1f;
    constexpr float margin = 2.0f;
    constexpr std::array<std::uint8_t, 4> red = {232, 63, 58, 255};
    constexpr std::array<std::uint8_t, 4> rim = {255, 255, 255, 230};
    // Pixel-index coordinates: a pixel's own column and row, no half-pixel offset.
    const float cx = static_cast<float>(icon.width) - radius - margin;
    const float cy = static_cast<float>(icon.height) - radius - margin;
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance > radius) continue;
            const auto& colour = distance < inner_radius ? red : rim;
            std::copy(colour.begin(), colour.end(), icon.pixel(x, y));
        }
    }
    return icon;
}

}  // namespace pelliquart::tray
