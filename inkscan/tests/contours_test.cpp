#include "stages/detection/contours.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace inkscan {
namespace {

// A mask drawn as text rows: '#' is text.
struct Mask {
    std::vector<std::uint8_t> cells;
    int width = 0;
    int height = 0;
};

Mask draw(const std::vector<std::string>& rows) {
    Mask m;
    m.height = static_cast<int>(rows.size());
    m.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const auto& row : rows) {
        for (char c : row) m.cells.push_back(c == '#' ? 1 : 0);
    }
    return m;
}

std::vector<Contour> trace(const Mask& m) { return trace_outer_contours(m.cells, m.width, m.height); }

TEST(Contours, CountsOnlyOutermostPatches) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::size_t contours;
    } cases[] = {
        {"empty mask", {"....", "...."}, 0},
        {"single pixel", {"....", ".#..", "...."}, 1},
        {"two separate patches", {"##..##", "##..##"}, 2},
        {"diagonal neighbours join", {"#...", ".#..", "..#."}, 1},
        {"thick ring", {"######", "##..##", "##..##", "######"}, 1},
        // The left wall is one cell thick, so its cells touch the hole.
        {"ring with a thin left wall", {"######", "#...##", "#...##", "######"}, 1},
        {"ring with thin walls", {"#####", "#...#", "#...#", "#####"}, 1},
        {"patch inside a thin ring", {"#######", "#.....#", "#..#..#", "#.....#", "#######"}, 1},
        {"patch inside a thick ring", {"########", "##....##", "##.##.##", "##....##", "########"}, 1},
        {"whole mask is text", {"###", "###"}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trace(draw(c.rows)).size(), c.contours) << c.name;
    }
}

TEST(Contours, TracesBorderCellsInImageCoordinates) {
    // A patch in the top-left corner: the frame of background closes it.
    const auto contours = trace(draw({"##.", "##.", "..."}));
    ASSERT_EQ(contours.size(), 1u);
    const Contour& c = contours[0];
    EXPECT_EQ(c.front(), (PointI{0, 0}));
    ASSERT_EQ(c.size(), 4u);
    for (PointI p : {PointI{0, 0}, PointI{1, 0}, PointI{0, 1}, PointI{1, 1}}) {
        EXPECT_NE(std::find(c.begin(), c.end(), p), c.end()) << p.x << "," << p.y;
    }

    const auto single = trace(draw({"...", "..#"}));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], (Contour{{2, 1}}));
}

TEST(Contours, ListsContoursByStartingCell) {
    // The right patch starts higher, so it comes first.
    const auto contours = trace(draw({"....##", "##..##", "##...."}));
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(contours[0].front(), (PointI{4, 0}));
    EXPECT_EQ(contours[1].front(), (PointI{0, 1}));
}

TEST(Contours, OutlineOfASolidBlockVisitsOnlyItsBorder) {
    Mask m;
    m.width = 7;
    m.height = 6;
    m.cells.assign(42, 1);
    const auto contours = trace(m);
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0].size(), 2u * (7 + 6) - 4);
    for (PointI p : contours[0]) {
        EXPECT_TRUE(p.x == 0 || p.y == 0 || p.x == 6 || p.y == 5) << p.x << "," << p.y;
    }
}

TEST(Contours, DegenerateMasks) {
    EXPECT_TRUE(trace_outer_contours({}, 0, 0).empty());
    EXPECT_TRUE(trace_outer_contours({1, 1}, 0, 2).empty());
    // A mask shorter than its stated size is refused rather than overread.
    EXPECT_TRUE(trace_outer_contours({1, 1}, 2, 2).empty());
}

}  // namespace
}  // namespace inkscan
