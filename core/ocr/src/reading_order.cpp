#include "reading_order.hpp"

#include <cmath>

namespace murkline {

bool reading_order(const OcrLine& a, const OcrLine& b) {
    if (std::fabs(a.y - b.y) > 6.0) return a.y < b.y;
    return a.x < b.x;
}

void sort_reading_order(std::vector<OcrLine>& lines) { stable_sort_small_first(lines, reading_order); }

}  // namespace murkline
