#pragma once
// Outer-border tracing on a text mask (8-connected border following in the
// manner of Suzuki and Abe). Only the outermost borders of patches are
// traced; holes, and patches lying inside holes, give no contour.

#include <cstdint>
#include <vector>

namespace inkscan {

struct PointI {
    int x = 0;
    int y = 0;

    friend bool operator==(const PointI&, const PointI&) = default;
};

using Contour = std::vector<PointI>;

// `mask` holds width x height bytes, row-major; non-zero is text. Contours
// come in the raster order of their starting cells, each as the border
// cells in tracing order, in mask coordinates. Patches on the mask's edge
// are traced as if the mask had a border of background around it.
std::vector<Contour> trace_outer_contours(const std::vector<std::uint8_t>& mask, int width, int height);

}  // namespace inkscan
