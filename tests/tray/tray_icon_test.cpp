#include "tray/tray_icon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace pelliquart::tray {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr Rgba red = {232, 63, 58, 255};
constexpr Rgba rim = {255, 255, 255, 230};
// A colour that the overlay never paints, so that every painted pixel shows as changed.
constexpr Rgba ground = {1, 2, 3, 4};

shell::RgbaImage filled(int width, int height) {
    auto image = shell::RgbaImage::blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy(ground.begin(), ground.end(), image.pixel(x, y));
    return image;
}

Rgba at(const shell::RgbaImage& image, int x, int y) {
    const auto* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST(RecordingOverlay, PaintsEightyEightPixelsOfA32IconAndNothingElse) {
    const auto painted = paint_recording_overlay(filled(32, 32));
    int reds = 0;
    int rims = 0;
    int untouched = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const auto pixel = at(painted, x, y);
            if (pixel == red) ++reds;
            if (pixel == rim) ++rims;
            if (pixel == ground) ++untouched;
        }
    }
    EXPECT_EQ(reds, 52);
    EXPECT_EQ(rims, 36);
    EXPECT_EQ(untouched, 32 * 32 - 88);
}

TEST(RecordingOverlay, DecidesEachPixelByItsDistanceFromTheCentre) {
    struct Case {
        int x;
        int y;
        Rgba expected;
    };
    const Case cases[] = {
        {24, 24, red},     // the centre's own pixel, 0.71 away
        {25, 25, red},     //
        {24, 29, rim},     // 4.53 away: past the inner disc
        {20, 24, rim},     //
        {19, 24, ground},  // 5.52 away: just outside
        {30, 24, ground},  //
        {24, 31, ground},  //
        {0, 0, ground},    //
    };
    const auto painted = paint_recording_overlay(filled(32, 32));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(at(painted, c.x, c.y), c.expected);
    }
}

TEST(RecordingOverlay, FollowsTheImageSizeAndLeavesTheInputAlone) {
    // On 16 x 16 the centre is (8.5, 8.5): the same dot, shifted.
    const auto input = filled(16, 16);
    const auto small = paint_recording_overlay(input);
    const auto large = paint_recording_overlay(filled(32, 32));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(at(small, x, y), at(large, x + 16, y + 16)) << x << "," << y;
    EXPECT_EQ(input, filled(16, 16));
}

TEST(TrayIcon, IsTheLogoOnATransparentGround) {
    const auto icon = load_tray_icon();
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_EQ(icon.pixels.size(), 32u * 32u * 4u);
    // The rounded corners leave the outermost corner pixels clear; the square is opaque inside.
    EXPECT_EQ(at(icon, 0, 0)[3], 0);
    EXPECT_EQ(at(icon, 31, 31)[3], 0);
    EXPECT_EQ(at(icon, 16, 2)[3], 255);
    // The gradient: blue-violet at the top left, green-cyan at the bottom right, on the ground away from the
    // arrow.
    const auto top_left = at(icon, 3, 3);
    EXPECT_GT(top_left[2], top_left[1]);
    const auto bottom_right = at(icon, 28, 28);
    EXPECT_GT(bottom_right[1], bottom_right[0]);
    // The arrow's tip at (6, 6) in the 24-unit view box is drawn white.
    EXPECT_EQ(at(icon, 8, 8), (Rgba{255, 255, 255, 255}));
}

}  // namespace
}  // namespace pelliquart::tray
