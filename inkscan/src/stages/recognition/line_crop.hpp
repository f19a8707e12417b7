#pragma once
// How much image the recogniser sees above and below a line. The detected
// boxes of densely set text (4K dashboards, terminals with tight line
// spacing) can end right at the ascenders and descenders, and the network,
// which learnt from lines with a margin of background around the glyphs,
// then reads straight across the gaps between words without a space and
// misreads more characters. The line image therefore takes in extra rows of
// the image wherever the ink comes too close to the box's top or bottom.

#include <cstdint>
#include <optional>

#include "runtime/tensor.hpp"
#include "stages/detection/word_box.hpp"
#include "stages/text_parameters.hpp"

namespace inkscan {

// The rows [first, last] of `rect` (clamped to the image) that hold ink,
// measured against the median grey of the rectangle; nothing when none do.
// `image` is the [channels, height, width] grey image.
struct InkRows {
    std::int32_t first = 0;
    std::int32_t last = 0;
};
std::optional<InkRows> ink_rows(const Tensor& image, PixelRect rect);

// Rows to add above and below `line_rect` so that the line image keeps at
// least min_crop_margin_in_ink_heights of background beyond the ink on
// both sides; 0 when the box already leaves that much or holds no ink.
std::int32_t line_crop_margin(const Tensor& image, PixelRect line_rect);

}  // namespace inkscan
