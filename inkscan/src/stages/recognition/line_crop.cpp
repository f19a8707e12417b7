/*
 * Measures ink in a grey image to decide how far to widen a line's crop. ink_rows takes the median
 * of a clamped rectangle as its background and finds the first and last rows that differ from it.
 * line_crop_margin turns those rows into the extra rows needed above and below the box.
 */
#include "stages/recognition/line_crop.hpp"

#include "stages/ink.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace inkscan {

std::optional<InkRows> ink_rows(const Tensor& image, PixelRect rect) {
    // Only a consistent three-dimensional tensor with at least one channel is read, and only its
    // first plane.
    if (image.shape.size() != 3 || !image.consistent() || image.shape[0] < 1) return std::nullopt;
    const std::int64_t height = image.shape[1], width = image.shape[2];
    const std::int64_t top = std::clamp<std::int64_t>(rect.top, 0, height);
    const std::int64_t bottom = std::clamp<std::int64_t>(rect.bottom, 0, height);
    const std::int64_t left = std::clamp<std::int64_t>(rect.left, 0, width);
    const std::int64_t right = std::clamp<std::int64_t>(rect.right, 0, width);
    // A rectangle that is empty after clamping, or lies wholly outside the image, holds no rows.
    if (top >= bottom || left >= right) return std::nullopt;

    const float* plane = image.data.data();
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>((bottom - top) * (right - left)));
    for (std::int64_t y = top; y < bottom; ++y) values.insert(values.end(), plane + y * width + left, plane + y * width + right);
    const float background = median_in_place(values);

    std::optional<InkRows> rows;
    for (std::int64_t y = top; y < bottom; ++y) {
        const float* row = plane + y * width;
        // A row holds ink when any of its pixels differs from the background by ink_contrast or
        // more, whether darker or lighter.
        const bool ink = std::any_of(row + left, row + right, [&](float v) { return std::fabs(v - background) >= ink_contrast; });
        if (!ink) continue;
        if (!rows) rows = InkRows{static_cast<std::int32_t>(y), static_cast<std::int32_t>(y)};
        rows->last = static_cast<std::int32_t>(y);
    }
    return rows;
}

std::int32_t line_crop_margin(const Tensor& image, PixelRect line_rect) {
    const auto rows = ink_rows(image, line_rect);
    if (!rows) return 0;
    const auto ink_height = static_cast<float>(rows->last - rows->first + 1);
    // For example, ink rows 10 to 29 are 20 tall, so a factor of 0.25 wants 5 rows.
    const auto want = static_cast<std::int32_t>(std::lround(min_crop_margin_in_ink_heights * ink_height));
    const std::int64_t above = static_cast<std::int64_t>(line_rect.top) - (static_cast<std::int64_t>(rows->first) - want);
    // Continuing the example: with a box top of 8, above is 8 - (10 - 5) = 3; with a box bottom of
    // 32, below is 30 + 5 - 32 = 3.
    const std::int64_t below = static_cast<std::int64_t>(rows->last) + 1 + want - line_rect.bottom;
    // One margin serves both sides: the larger shortfall, and never less than 0.
    return static_cast<std::int32_t>(std::max<std::int64_t>({0, above, below}));
}

}  // namespace inkscan
