#include "stages/recognition/line_image.hpp"

#include <algorithm>
#include <vector>

namespace inkscan {

float LineImageView::background() const {
    if (known_background) return *known_background;
    std::vector<float> values;
    values.reserve((band_bottom - band_top) * columns);
    for (std::size_t y = band_top; y < band_bottom; ++y) {
        values.insert(values.end(), data + y * columns, data + (y + 1) * columns);
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    known_background = *middle;
    return *middle;
}

}  // namespace inkscan
