/*
 * Tests how a long image axis is cut into overlapping tiles, and when a whole image is tiled for
 * detection. tile_spans gives each tile a start and a length, plus an owned range: the pixels that
 * tile alone answers for. plan_detection_tiles returns no plan when the image goes through in one
 * run. Otherwise it returns a scale together with row and column spans.
 */
#include "stages/detection/detection_tiles.hpp"

#include <gtest/gtest.h>

namespace inkscan {
namespace {

// A span reads start, length, owned_begin, owned_end. With one pixel more than a tile, the second
// tile starts at 1, and the seam at 960 falls in the middle of the shared 1..1920.
TEST(TileSpans, CoverTheAxisWithOverlapsOwnedUpToTheirMiddle) {
    struct Case {
        const char* name;
        int length, tile, overlap;
        std::vector<TileSpan> spans;
    } cases[] = {
        {"fits", 1000, 1920, 96, {{0, 1000, 0, 1000}}},
        {"exactly the tile", 1920, 1920, 96, {{0, 1920, 0, 1920}}},
        {"one pixel more", 1921, 1920, 96, {{0, 1920, 0, 960}, {1, 1920, 960, 1921}}},
        // 3456 px: two tiles overlapping by 384, the seam in the middle.
        {"two tiles", 3456, 1920, 96, {{0, 1920, 0, 1728}, {1536, 1920, 1728, 3456}}},
        // 3840 px would leave only 0 px of overlap with two tiles: three.
        {"three tiles", 3840, 1920, 96, {{0, 1920, 0, 1440}, {960, 1920, 1440, 2400}, {1920, 1920, 2400, 3840}}},
        {"nothing", 0, 1920, 96, {}},
    };
    // In the three-tile case the starts are 0, 960 and 1920. Each seam is the middle of the
    // overlap it falls in: 1440 between 960 and 1920, and 2400 between 1920 and 2880.
    for (const auto& c : cases) {
        EXPECT_EQ(tile_spans(c.length, c.tile, c.overlap), c.spans) << c.name;
    }
    // Every pixel of a long axis is owned by exactly one tile that holds it,
    // and neighbours overlap by at least the overlap asked for.
    for (int length : {2000, 4320, 9999, 30000}) {
        const auto spans = tile_spans(length, 1088, 96);
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(spans.front().owned_begin, 0);
        EXPECT_EQ(spans.back().owned_end, length);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto& s = spans[i];
            EXPECT_GE(s.start, 0) << length;
            EXPECT_LE(s.start + s.length, length) << length;
            EXPECT_LE(s.start, s.owned_begin) << length;
            EXPECT_LE(s.owned_end, s.start + s.length) << length;
            EXPECT_LT(s.owned_begin, s.owned_end) << length;
            if (i > 0) {
                EXPECT_EQ(spans[i - 1].owned_end, s.owned_begin) << length;
                // The end of one tile minus the start of the next is the number of pixels both
                // tiles cover.
                EXPECT_GE(spans[i - 1].start + spans[i - 1].length - s.start, 96) << length;
            }
        }
    }
}

TEST(PlanDetectionTiles, KeepsOrdinaryScreensInOneRunAndTilesLargeOnes) {
    struct Case {
        const char* name;
        int height, width;
        bool tiled;
        float scale;
        std::size_t rows, columns;
    } cases[] = {
        {"1920 x 1080 screen", 1080, 1920, false, 0, 0, 0},
        {"small image", 200, 300, false, 0, 0, 0},
        {"2560 x 1440 screen", 1440, 2560, false, 0, 0, 0},
        {"enlarged 1280 x 800 screen", 1600, 2560, false, 0, 0, 0},
        {"squeeze of exactly 0.6", 1088, 3200, false, 0, 0, 0},
        {"3840 x 2160 screen", 2160, 3840, true, 0.9f, 2, 2},
        {"tall scrolled capture", 4320, 3840, true, 0.9f, 4, 2},
        {"tall capture of a 1080p window", 4320, 1920, true, 0.9f, 4, 1},
        {"ultrawide", 1440, 3440, true, 0.75f, 1, 2},
    };
    for (const auto& c : cases) {
        // Tiles are 1088 high and 1920 wide. In the squeeze case 1920 / 3200 is exactly 0.6, and
        // that still counts as one run.
        const auto plan = plan_detection_tiles(c.height, c.width, 1088, 1920);
        ASSERT_EQ(plan.has_value(), c.tiled) << c.name;
        if (!plan) continue;
        EXPECT_FLOAT_EQ(plan->scale, c.scale) << c.name;
        EXPECT_EQ(plan->rows.size(), c.rows) << c.name;
        EXPECT_EQ(plan->columns.size(), c.columns) << c.name;
        // The last owned ranges are checked against the plan's own height and width, not against
        // the input size.
        EXPECT_EQ(plan->rows.back().owned_end, plan->height) << c.name;
        EXPECT_EQ(plan->columns.back().owned_end, plan->width) << c.name;
    }
    // A zero height yields no plan.
    EXPECT_FALSE(plan_detection_tiles(0, 100, 1088, 1920).has_value());
}

}  // namespace
}  // namespace inkscan
