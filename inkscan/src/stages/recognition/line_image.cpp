/*
 * Finds a line view's background as the median of its band rows and stores it in known_background,
 * so later calls return the stored value.
 */
#include "stages/recognition/line_image.hpp"

#include <algorithm>
#include <vector>

#include "stages/ink.hpp"

namespace inkscan {

float LineImageView::background() const {
    if (known_background) return *known_background;
    std::vector<float> values;
    values.reserve((band_bottom - band_top) * columns);
    for (std::size_t y = band_top; y < band_bottom; ++y) {
        values.insert(values.end(), data + y * columns, data + (y + 1) * columns);
    }
    known_background = median_in_place(values);
    return *known_background;
}

}  // namespace inkscan
