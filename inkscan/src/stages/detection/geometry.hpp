#pragma once
// Polygon geometry of text detection: outline simplification, convex hull
// and the minimum-area rectangle around a hull. Written out here because the
// tie rules and conventions matter for which rectangle a patch gets.

#include <optional>
#include <vector>

#include "stages/detection/word_box.hpp"

namespace inkscan {

// Distance from p to the segment a-b (to a itself when a == b).
float distance_to_segment(PointF p, PointF a, PointF b);

// Ramer-Douglas-Peucker on an open polyline: keeps the end points; a point
// splits its segment only when its distance to the segment is greater than
// `tolerance`; among points at the same greatest distance the later splits.
std::vector<PointF> simplify_polyline(const std::vector<PointF>& points, float tolerance);

// Simplifies a closed outline: closes it with its first point, simplifies,
// and drops the closing point again.
std::vector<PointF> simplify_closed_outline(const std::vector<PointF>& outline, float tolerance);

// Graham scan. The pivot is the point with the largest y (then the smallest
// x); the rest are ordered by the x component of their unit direction from
// the pivot, ascending, nearer first on ties. Repeated points are removed
// and only strict turns kept, so the hull runs clockwise on screen (y down)
// from the pivot.
std::vector<PointF> convex_hull(const std::vector<PointF>& points);

// The smallest-area rectangle around a hull as given by convex_hull. The
// axis-aligned bounding box is the first candidate; a rectangle on a hull
// edge replaces the best only when its area is strictly smaller. Empty
// when the hull is.
std::optional<WordBox> min_area_rect(const std::vector<PointF>& hull);

}  // namespace inkscan
