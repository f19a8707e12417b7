#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "stages/recognition/polygon_fill.hpp"
#include "stages/recognition/recognition.hpp"

namespace inkscan {
namespace {

WordBox upright(float left, float top, float right, float bottom) {
    return WordBox{(left + right) / 2, (top + bottom) / 2, 0.0f, 1.0f, right - left, bottom - top};
}

TEST(TargetWidth, ScalesTheAspectRatioToTheLineHeight) {
    struct Case {
        PixelRect rect;
        std::uint32_t line_height, want;
    };
    const Case cases[] = {
        {{0, 0, 300, 30}, 50, 500},        // exactly a multiple of 50
        {{0, 0, 31, 30}, 50, 100},         // 51.67 -> 51 -> 100
        {{0, 0, 5, 300}, 50, 50},          // tall and narrow: clamped to 10 -> 50
        {{0, 0, 100000, 20}, 50, 2400},    // very wide: 2400
        {{10, 10, 310, 40}, 48, 500},      // 480 -> 500
        {{0, 0, 600, 48}, 48, 600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(target_width(c.rect, c.line_height), c.want) << c.rect.right << "x" << c.rect.bottom;
    }
}

TEST(LinePixelRect, TruncatesTopLeftAndRoundsUpBottomRight) {
    const std::vector<WordBox> words{upright(-2.5f, 3.7f, 10.1f, 20.2f), upright(12.0f, 2.0f, 30.5f, 19.0f)};
    EXPECT_EQ(line_pixel_rect(words), (PixelRect{-2, 2, 31, 21}));
}

TEST(LineHeight, ComesFromTheDeclaredInput) {
    EXPECT_EQ(*recognition_line_height({Dim::named("N"), Dim::of(1), Dim::of(48), Dim::named("W")}), 48u);
    EXPECT_EQ(*recognition_line_height({Dim::named("N"), Dim::of(1), Dim::named("H"), Dim::named("W")}), 50u);
    EXPECT_EQ(*recognition_line_height({Dim::named("N"), Dim::of(1), Dim::named("H")}), 50u);

    auto flat = recognition_line_height({Dim::named("N"), Dim::of(48)});
    ASSERT_FALSE(flat.ok());
    EXPECT_EQ(flat.error(), "recognition model input has 2 dimensions; expected [lines, 1, height, width]");
    auto huge = recognition_line_height({Dim::of(1), Dim::of(1), Dim::of(5000000000), Dim::named("W")});
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "recognition model input height 5000000000 is not between 1 and 1024");
    EXPECT_FALSE(recognition_line_height({Dim::of(1), Dim::of(1), Dim::of(0), Dim::of(8)}).ok());
}

TEST(BuildLinePolygon, RunsAlongTheTopsThenBackAlongTheBottoms) {
    const std::vector<WordBox> words{upright(10, 20, 50, 40), upright(60, 22, 90, 41)};
    EXPECT_EQ(build_line_polygon(words),
              (std::vector<IPoint>{{10, 20}, {50, 20}, {60, 22}, {90, 22}, {90, 41}, {60, 41}, {50, 40}, {10, 40}}));
}

TEST(BuildLinePolygon, TiltedWordPicksUpperAndLowerCornersByY) {
    // Up axis tilted to the right: the word rises to the right.
    const float s = std::sqrt(0.5f);
    const WordBox word{100, 100, s, s, 40, 10};
    const auto polygon = build_line_polygon(std::span(&word, 1));
    ASSERT_EQ(polygon.size(), 4u);
    // The left pair's upper corner is above its lower one, likewise the right pair's.
    EXPECT_LT(polygon[0].y, polygon[3].y);
    EXPECT_LT(polygon[1].y, polygon[2].y);
    EXPECT_LT(polygon[0].x, polygon[1].x);
}

TEST(BatchLineGroups, ChunksOfAtMostTwentyPerWidth) {
    auto group_of = [](std::uint32_t width, std::size_t count, std::size_t first_index) {
        std::vector<PreparedLine> lines(count);
        for (std::size_t i = 0; i < count; ++i) lines[i] = PreparedLine{{}, first_index + i, width};
        return lines;
    };
    LineGroups one_width{{300, group_of(300, 45, 0)}};
    auto batches = batch_line_groups(one_width, max_batch_lines);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].lines.size(), 20u);
    EXPECT_EQ(batches[1].lines.size(), 20u);
    EXPECT_EQ(batches[2].lines.size(), 5u);
    EXPECT_EQ(batches[1].lines.front().line_index, 20u);
    EXPECT_EQ(batches[2].width, 300);

    LineGroups two_widths{{300, group_of(300, 21, 0)}, {350, group_of(350, 1, 21)}};
    batches = batch_line_groups(two_widths, max_batch_lines);
    ASSERT_EQ(batches.size(), 3u);
    std::size_t total = 0;
    for (const auto& b : batches) {
        total += b.lines.size();
        for (const auto& l : b.lines) EXPECT_EQ(static_cast<std::int32_t>(l.target_width), b.width);
    }
    EXPECT_EQ(total, 22u);

    // Wide lines go in smaller batches: at most 2400 columns a run.
    LineGroups wide{{2400, group_of(2400, 5, 0)}, {200, group_of(200, 30, 5)}};
    batches = batch_line_groups(wide, max_batch_lines, max_batch_columns);
    std::vector<std::size_t> sizes;
    for (const auto& b : batches) sizes.push_back(b.lines.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{12, 12, 6, 1, 1, 1, 1, 1}));
}

std::size_t filled_pixels(const std::vector<IPoint>& polygon) {
    std::size_t count = 0;
    scanline_fill(polygon, INT32_MIN, INT32_MAX, [&](std::int64_t, std::int64_t from, std::int64_t to) {
        count += static_cast<std::size_t>(to - from);
    });
    return count;
}

TEST(ScanlineFill, CountsPixelsByTheEvenOddRule) {
    struct Case {
        const char* name;
        std::vector<IPoint> polygon;
        std::size_t want;
    };
    const Case cases[] = {
        // Rows 0..4, columns 0..9: the right and bottom edges are outside.
        {"rectangle", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, 50},
        // Rows 0..3: at row y the left edge is at x = y, the right edge at 8 - y.
        {"triangle", {{0, 0}, {8, 0}, {4, 4}}, 8 + 6 + 4 + 2},
        // A bow tie crossing itself: the even-odd rule fills both lobes.
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 50},
        // Two words of different heights, as line polygons run.
        {"two words", {{0, 0}, {10, 0}, {12, 2}, {20, 2}, {20, 8}, {12, 8}, {10, 10}, {0, 10}}, 10 + 11 + 6 * 20 + 12 + 11},
        {"degenerate line", {{0, 3}, {10, 3}, {10, 3}, {0, 3}}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(filled_pixels(c.polygon), c.want) << c.name;
}

Tensor ramp_image(int width, int height) {
    Tensor image({1, height, width});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.data[static_cast<std::size_t>(y * width + x)] = static_cast<float>(x) / 100.0f;
    }
    return image;
}

TEST(PrepareLineImage, CopiesThePolygonAndScalesToTheLineImage) {
    const auto image = ramp_image(40, 20);
    const PixelRect page{0, 0, 40, 20};
    // 10 x 5 inside the image, scaled to the same size: an exact copy.
    const std::vector<IPoint> rect{{10, 5}, {20, 5}, {20, 10}, {10, 10}};
    const Tensor line = prepare_line_image(image, page, rect, 5, 10);
    ASSERT_EQ(line.shape, (std::vector<int>{5, 10}));
    for (int x = 0; x < 10; ++x) EXPECT_FLOAT_EQ(line.data[static_cast<std::size_t>(2 * 10 + x)], (10.0f + x) / 100.0f);
}

TEST(PrepareLineImage, PixelsOutsideThePageInEitherPlaceStayBlack) {
    // 10 wide image; the polygon starts at x = -3, so line-image column x' = x + 3.
    const auto image = ramp_image(10, 4);
    const PixelRect page{0, 0, 10, 4};
    const std::vector<IPoint> rect{{-3, 0}, {9, 0}, {9, 4}, {-3, 4}};
    const Tensor line = prepare_line_image(image, page, rect, 4, 12);
    const float* row = line.data.data() + 12;
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(row[c], -0.5f) << "left of the image, column " << c;
    // Image columns 0..6 land on line columns 3..9, inside the page.
    for (int c = 3; c < 10; ++c) EXPECT_FLOAT_EQ(row[c], static_cast<float>(c - 3) / 100.0f) << c;
    // Image columns 7 and 8 would land on line columns 10 and 11, past the page's last column.
    for (int c = 10; c < 12; ++c) EXPECT_FLOAT_EQ(row[c], -0.5f) << c;
}

TEST(PrepareLineImage, ADegeneratePolygonGivesABlackLine) {
    const auto image = ramp_image(10, 4);
    const std::vector<IPoint> flat{{0, 2}, {9, 2}, {9, 2}, {0, 2}};
    const Tensor line = prepare_line_image(image, PixelRect{0, 0, 10, 4}, flat, 4, 50);
    for (float v : line.data) EXPECT_EQ(v, -0.5f);
}

}  // namespace
}  // namespace inkscan
