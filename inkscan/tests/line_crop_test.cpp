#include "stages/recognition/line_crop.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "stages/recognition/recognition.hpp"

namespace inkscan {
namespace {

// A light grey image 40 px wide and 60 px high with dark ink over the rows
// [ink_top, ink_bottom) and columns 10 to 30.
Tensor line_image(int ink_top, int ink_bottom, float paper = 0.4f, float ink = -0.4f) {
    Tensor t({1, 60, 40}, paper);
    for (int y = ink_top; y < ink_bottom; ++y) {
        for (int x = 10; x < 30; ++x) t.data[static_cast<std::size_t>(y) * 40 + x] = ink;
    }
    return t;
}

TEST(LineCropMargin, AddsRowsWhereTheInkComesTooCloseToTheBox) {
    struct Case {
        const char* name;
        Tensor image;
        PixelRect box;
        std::int32_t margin;
    } cases[] = {
        // 20 rows of ink want 5 rows of background on both sides.
        {"ink fills the box", line_image(20, 40), {0, 20, 40, 40}, 5},
        {"enough room on both sides", line_image(20, 40), {0, 14, 40, 46}, 0},
        {"room above only: the shortfall below counts", line_image(20, 40), {0, 10, 40, 42}, 3},
        {"room below only", line_image(20, 40), {0, 18, 40, 50}, 3},
        {"dark theme", line_image(20, 40, -0.4f, 0.4f), {0, 20, 40, 40}, 5},
        {"no ink", line_image(0, 0), {0, 20, 40, 40}, 0},
        {"box outside the image", line_image(20, 40), {50, 20, 90, 40}, 0},
        {"box reaching past the image is clamped", line_image(0, 10), {-5, -5, 40, 10}, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_crop_margin(c.image, c.box), c.margin);
    }
}

TEST(LineCropMargin, FaintFringesAreNotInk) {
    // A row of anti-aliasing only a little darker than the paper above the ink.
    Tensor image = line_image(20, 40);
    for (int x = 10; x < 30; ++x) image.data[static_cast<std::size_t>(19) * 40 + x] = 0.2f;
    const auto rows = ink_rows(image, {0, 10, 40, 50});
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->first, 20);
    EXPECT_EQ(rows->last, 39);
}

TEST(WidenedPolygon, MovesTheTopEdgeUpAndTheBottomEdgeDown) {
    const std::vector<IPoint> polygon{{0, 10}, {50, 12}, {50, 30}, {0, 28}};
    EXPECT_EQ(widened_polygon(polygon, 4), (std::vector<IPoint>{{0, 6}, {50, 8}, {50, 34}, {0, 32}}));
    EXPECT_EQ(widened_polygon(polygon, 0), polygon);
    // Saturates instead of wrapping.
    const std::vector<IPoint> edge{{0, INT32_MIN + 1}, {0, INT32_MAX - 1}};
    EXPECT_EQ(widened_polygon(edge, 5), (std::vector<IPoint>{{0, INT32_MIN}, {0, INT32_MAX}}));
}

}  // namespace
}  // namespace inkscan
