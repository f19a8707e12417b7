#pragma once
// Even-odd scanline filling of an integer polygon. Rows run from the
// polygon's smallest y to its largest y - 1 and columns from its smallest x
// to its largest x - 1; an edge covers the rows from its upper end to just
// above its lower end (horizontal edges cover none), and a pixel is inside
// when an odd number of the edges covering its row cross the row at or left
// of it.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "stages/recognition/line_records.hpp"

namespace inkscan {

// Where an edge crosses row y, in whole pixels: the exact crossing at the
// row's integer y, rounded half away from zero. `upper.y <= y < lower.y`.
inline std::int64_t edge_x_at_row(IPoint upper, IPoint lower, std::int64_t y) {
    const std::int64_t num = (y - upper.y) * (static_cast<std::int64_t>(lower.x) - upper.x);
    const std::int64_t den = static_cast<std::int64_t>(lower.y) - upper.y;
    const std::int64_t q = (2 * num + (num >= 0 ? den : -den)) / (2 * den);
    return upper.x + q;
}

// Calls `run(y, x_begin, x_end)` for every maximal run [x_begin, x_end) of
// inside pixels in row y, for rows from `row_begin` to `row_end` - 1 clipped
// to the polygon's rows.
template <class Run>
void scanline_fill(std::span<const IPoint> polygon, std::int64_t row_begin, std::int64_t row_end, Run&& run) {
    if (polygon.size() < 3) return;
    std::int64_t min_x = polygon[0].x, max_x = polygon[0].x, min_y = polygon[0].y, max_y = polygon[0].y;
    for (const auto& p : polygon) {
        min_x = std::min<std::int64_t>(min_x, p.x);
        max_x = std::max<std::int64_t>(max_x, p.x);
        min_y = std::min<std::int64_t>(min_y, p.y);
        max_y = std::max<std::int64_t>(max_y, p.y);
    }
    row_begin = std::max(row_begin, min_y);
    row_end = std::min(row_end, max_y);
    std::vector<std::int64_t> crossings;
    const std::size_t n = polygon.size();
    for (std::int64_t y = row_begin; y < row_end; ++y) {
        crossings.clear();
        for (std::size_t i = 0; i < n; ++i) {
            IPoint a = polygon[i], b = polygon[(i + 1) % n];
            if (a.y == b.y) continue;
            if (b.y < a.y) std::swap(a, b);
            if (y < a.y || y >= b.y) continue;
            crossings.push_back(edge_x_at_row(a, b, y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Pixels with an odd count of crossings at or left of them lie
        // between crossing 2k and crossing 2k + 1.
        for (std::size_t k = 0; k < crossings.size(); k += 2) {
            const std::int64_t from = std::max(crossings[k], min_x);
            const std::int64_t to = std::min(k + 1 < crossings.size() ? crossings[k + 1] : max_x, max_x);
            if (from < to) run(y, from, to);
        }
    }
}

}  // namespace inkscan
