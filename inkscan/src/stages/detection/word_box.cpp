/*
 * Derives the four corners of an oriented word box from its centre, up axis and extents, and the
 * axis-aligned bounds of those corners.
 */
#include "stages/detection/word_box.hpp"

#include <cmath>

namespace inkscan {

std::array<PointF, 4> corners(const WordBox& box) {
    const float hx = box.height / 2.0f * box.up_x;
    const float hy = box.height / 2.0f * box.up_y;
    // side axis (up_y, -up_x)
    const float wx = box.width / 2.0f * box.up_y;
    const float wy = box.width / 2.0f * -box.up_x;
    const float cx = box.centre_x;
    const float cy = box.centre_y;
    // Centre (0, 0), up (0, 1), width 4 and height 2 give (-2, -1), (2, -1), (2, 1), (-2, 1).
    return {{
        {cx - hx - wx, cy - hy - wy},
        {cx - hx + wx, cy - hy + wy},
        {cx + hx + wx, cy + hy + wy},
        {cx + hx - wx, cy + hy - wy},
    }};
}

RectF bounding_rect(const WordBox& box) {
    const auto pts = corners(box);
    RectF r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (std::size_t i = 1; i < pts.size(); ++i) {
        r.left = min_number(r.left, pts[i].x);
        r.top = min_number(r.top, pts[i].y);
        r.right = max_number(r.right, pts[i].x);
        r.bottom = max_number(r.bottom, pts[i].y);
    }
    return r;
}

}  // namespace inkscan
