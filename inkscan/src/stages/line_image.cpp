/*
 * Takes the median grey of the band rows as the line's background.
 */
#include "stages/line_image.hpp"

#include <algorithm>
#include <vector>

namespace inkscan {

float band_background(const LineImageView& image) {
    std::vector<float> values;
    values.reserve((image.band_bottom - image.band_top) * image.columns);
    for (std::size_t y = image.band_top; y < image.band_bottom; ++y) {
        values.insert(values.end(), image.data + y * image.columns, image.data + (y + 1) * image.columns);
    }
    // With an even count the upper middle value is taken: of four values, the third smallest.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace inkscan
