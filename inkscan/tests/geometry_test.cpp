#include "stages/detection/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace inkscan {
namespace {

bool same_points(const std::vector<PointF>& a, const std::vector<PointF>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    }
    return true;
}

std::string text(const std::vector<PointF>& pts) {
    std::string s;
    for (auto p : pts) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

TEST(Geometry, DistanceIsToTheSegmentNotTheLine) {
    EXPECT_FLOAT_EQ(distance_to_segment({5, 3}, {0, 0}, {10, 0}), 3.0f);
    EXPECT_FLOAT_EQ(distance_to_segment({13, 4}, {0, 0}, {10, 0}), 5.0f);  // beyond the end
    EXPECT_FLOAT_EQ(distance_to_segment({-3, -4}, {0, 0}, {10, 0}), 5.0f); // before the start
    EXPECT_FLOAT_EQ(distance_to_segment({3, 4}, {0, 0}, {0, 0}), 5.0f);    // degenerate segment
}

TEST(Geometry, SimplificationSplitsOnlyAboveTheTolerance) {
    struct Case {
        const char* name;
        std::vector<PointF> in;
        std::vector<PointF> out;
    } cases[] = {
        {"exactly at tolerance stays out", {{0, 0}, {5, 2}, {10, 0}}, {{0, 0}, {10, 0}}},
        {"above tolerance splits", {{0, 0}, {5, 2.5f}, {10, 0}}, {{0, 0}, {5, 2.5f}, {10, 0}}},
        // Both middle points lie 3 from the segment; the later one splits first,
        // and the earlier then lies within tolerance of the new segment.
        {"later of equal distances", {{0, 0}, {4, 3}, {6, 3}, {10, 0}}, {{0, 0}, {6, 3}, {10, 0}}},
        // On the line but past the segment's end: far from the segment.
        {"beyond the segment end", {{0, 0}, {14, 0}, {10, 0}}, {{0, 0}, {14, 0}, {10, 0}}},
    };
    for (const auto& c : cases) {
        const auto got = simplify_polyline(c.in, 2.0f);
        EXPECT_TRUE(same_points(got, c.out)) << c.name << ": " << text(got);
    }
}

TEST(Geometry, ClosedOutlineMeasuresFromTheFirstPoint) {
    // Closing makes the first segment start and end at the first point, so
    // distances are to that point: the farthest corner splits.
    const std::vector<PointF> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const auto got = simplify_closed_outline(square, 2.0f);
    EXPECT_TRUE(same_points(got, square)) << text(got);
    EXPECT_TRUE(simplify_closed_outline({}, 2.0f).empty());
    EXPECT_TRUE(same_points(simplify_closed_outline({{3, 3}}, 2.0f), {{3, 3}}));
}

TEST(Geometry, HullRunsClockwiseFromTheLowestLeftPoint) {
    struct Case {
        const char* name;
        std::vector<PointF> in;
        std::vector<PointF> hull;
    } cases[] = {
        {"square with inner and edge points",
         {{0, 0}, {2, 2}, {4, 0}, {4, 4}, {0, 4}, {2, 4}, {0, 2}},
         {{0, 4}, {0, 0}, {4, 0}, {4, 4}}},
        {"repeated points", {{1, 1}, {1, 1}, {3, 1}, {3, 1}, {2, 0}}, {{1, 1}, {2, 0}, {3, 1}}},
        {"collinear points", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{3, 3}, {0, 0}}},
        {"single point", {{5, 5}, {5, 5}}, {{5, 5}}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        const auto got = convex_hull(c.in);
        EXPECT_TRUE(same_points(got, c.hull)) << c.name << ": " << text(got);
    }
}

TEST(Geometry, AxisAlignedHullKeepsTheBoundingBox) {
    const auto rect = min_area_rect(convex_hull({{10, 20}, {14, 20}, {14, 24}, {10, 24}}));
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(*rect, (WordBox{12, 22, 0, 1, 4, 4}));

    const auto point = min_area_rect({{7, 8}});
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(*point, (WordBox{7, 8, 0, 1, 0, 0}));
    EXPECT_FALSE(min_area_rect({}).has_value());
}

TEST(Geometry, TiltedHullGetsItsOwnAxes) {
    // A 2 x 10 bar rising to the right at 45 degrees.
    const float s = std::sqrt(0.5f);
    const PointF a{0, 10}, b{10 * s, 10 - 10 * s};
    const PointF n{2 * s, 2 * s};  // across the bar, downwards right
    const auto rect = min_area_rect(convex_hull({a, b, {b.x + n.x, b.y + n.y}, {a.x + n.x, a.y + n.y}}));
    ASSERT_TRUE(rect.has_value());
    // All four edges give the same area up to rounding, so which of them is
    // taken may vary; the rectangle itself may not.
    EXPECT_NEAR(rect->width * rect->height, 20.0f, 1e-3);
    EXPECT_NEAR(std::min(rect->width, rect->height), 2.0f, 1e-4);
    EXPECT_NEAR(std::max(rect->width, rect->height), 10.0f, 1e-4);
    EXPECT_NEAR(rect->centre_x, (a.x + b.x + n.x) / 2, 1e-4);
    EXPECT_NEAR(rect->centre_y, (a.y + b.y + n.y) / 2, 1e-4);
    EXPECT_NEAR(std::hypot(rect->up_x, rect->up_y), 1.0f, 1e-5);
    EXPECT_NEAR(std::abs(rect->up_x), s, 1e-4);
}

TEST(Geometry, HullKeepsFarPointsOfDiagonalRays) {
    // Points on one ray from the pivot whose unit directions differ by a
    // rounding step when computed by division.
    for (int n = 2; n < 40; ++n) {
        std::vector<PointF> pts;
        for (int i = 0; i <= n; ++i) pts.push_back({static_cast<float>(i), static_cast<float>(i)});
        pts.push_back({static_cast<float>(n), 0.0f});
        const auto hull = convex_hull(pts);
        EXPECT_TRUE(same_points(hull, {{static_cast<float>(n), static_cast<float>(n)}, {0, 0},
                                       {static_cast<float>(n), 0}}))
            << n << ": " << text(hull);
    }
}

}  // namespace
}  // namespace inkscan
