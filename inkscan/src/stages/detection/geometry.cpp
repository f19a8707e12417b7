#include "stages/detection/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace inkscan {

namespace {

float dot(PointF a, PointF b) { return a.x * b.x + a.y * b.y; }
PointF minus(PointF a, PointF b) { return {a.x - b.x, a.y - b.y}; }
bool same(PointF a, PointF b) { return a.x == b.x && a.y == b.y; }

}  // namespace

float distance_to_segment(PointF p, PointF a, PointF b) {
    const PointF v = minus(b, a);
    const PointF w = minus(p, a);
    const float len2 = dot(v, v);
    if (len2 == 0.0f) return std::sqrt(dot(w, w));
    const float t = std::clamp(dot(w, v) / len2, 0.0f, 1.0f);
    const PointF d{p.x - (a.x + t * v.x), p.y - (a.y + t * v.y)};
    return std::sqrt(dot(d, d));
}

std::vector<PointF> simplify_polyline(const std::vector<PointF>& points, float tolerance) {
    const std::size_t n = points.size();
    if (n <= 2) return points;
    std::vector<char> keep(n, 0);
    keep[0] = 1;
    keep[n - 1] = 1;
    // An explicit stack of index ranges: outlines can be long enough for
    // recursion depth to matter.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        float best = -1.0f;
        std::size_t split = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const float d = distance_to_segment(points[i], points[first], points[last]);
            if (d >= best) {  // the later of equal distances wins
                best = d;
                split = i;
            }
        }
        if (split != first && best > tolerance) {
            keep[split] = 1;
            stack.emplace_back(first, split);
            stack.emplace_back(split, last);
        }
    }
    std::vector<PointF> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) out.push_back(points[i]);
    }
    return out;
}

std::vector<PointF> simplify_closed_outline(const std::vector<PointF>& outline, float tolerance) {
    if (outline.empty()) return {};
    std::vector<PointF> closed = outline;
    closed.push_back(outline.front());
    std::vector<PointF> simplified = simplify_polyline(closed, tolerance);
    simplified.pop_back();
    return simplified;
}

std::vector<PointF> convex_hull(const std::vector<PointF>& points) {
    if (points.empty()) return {};
    std::size_t pivot_index = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const PointF p = points[i];
        const PointF q = points[pivot_index];
        if (p.y > q.y || (p.y == q.y && p.x < q.x)) pivot_index = i;
    }
    const PointF pivot = points[pivot_index];

    // Every other point lies above the pivot or level with it and to its
    // right, so ordering by the x component of the unit direction is
    // ordering by angle, which a cross product decides exactly. Dividing by
    // the length instead rounds, and can put a farther point of a ray
    // before a nearer one, which drops the farther point from the hull.
    struct Ranked {
        PointF p;
        double dx, up;  // direction from the pivot, y pointing up
        double dist2;
    };
    std::vector<Ranked> rest;
    rest.reserve(points.size());
    for (const PointF& p : points) {
        if (same(p, pivot)) continue;
        const double dx = static_cast<double>(p.x) - pivot.x;
        const double up = static_cast<double>(pivot.y) - p.y;
        rest.push_back({p, dx, up, dx * dx + up * up});
    }
    std::stable_sort(rest.begin(), rest.end(), [](const Ranked& a, const Ranked& b) {
        const double turn = b.dx * a.up - b.up * a.dx;  // > 0: a lies further round, smaller x component
        if (turn != 0.0) return turn > 0.0;
        return a.dist2 < b.dist2;
    });

    // Clockwise on screen means a positive cross product with y pointing down.
    const auto turns = [](PointF a, PointF b, PointF c) {
        const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
        const double bcx = static_cast<double>(c.x) - b.x, bcy = static_cast<double>(c.y) - b.y;
        return abx * bcy - aby * bcx > 0.0;
    };
    std::vector<PointF> hull{pivot};
    for (const Ranked& r : rest) {
        if (same(r.p, hull.back())) continue;
        while (hull.size() >= 2 && !turns(hull[hull.size() - 2], hull.back(), r.p)) hull.pop_back();
        hull.push_back(r.p);
    }
    return hull;
}

std::optional<WordBox> min_area_rect(const std::vector<PointF>& hull) {
    if (hull.empty()) return std::nullopt;
    float min_x = hull[0].x, max_x = hull[0].x, min_y = hull[0].y, max_y = hull[0].y;
    for (const PointF& p : hull) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    WordBox best{(min_x + max_x) / 2.0f, (min_y + max_y) / 2.0f, 0.0f, 1.0f, max_x - min_x, max_y - min_y};
    float best_area = best.width * best.height;

    const std::size_t n = hull.size();
    if (n < 2) return best;
    for (std::size_t i = 0; i < n; ++i) {
        const PointF start = hull[i];
        const PointF edge = minus(hull[(i + 1) % n], start);
        const float len = std::sqrt(dot(edge, edge));
        if (!(len > 0.0f)) continue;
        const PointF u{edge.x / len, edge.y / len};
        const PointF up{-u.y, u.x};
        float lo = 0.0f, hi = 0.0f, top = 0.0f;
        bool first = true;
        for (const PointF& p : hull) {
            const PointF d = minus(p, start);
            const float along = dot(d, u);
            const float across = dot(d, up);
            if (first) {
                lo = hi = along;
                top = across;
                first = false;
            } else {
                lo = std::min(lo, along);
                hi = std::max(hi, along);
                top = std::max(top, across);
            }
        }
        const float width = hi - lo;
        const float height = top;
        const float area = width * height;
        if (area < best_area) {
            const float mid = (lo + hi) / 2.0f;
            best = WordBox{start.x + mid * u.x + height / 2.0f * up.x, start.y + mid * u.y + height / 2.0f * up.y,
                           up.x, up.y, width, height};
            best_area = area;
        }
    }
    return best;
}

}  // namespace inkscan
