#pragma once
// Turns the decoder's steps for one line into characters with boxes: the
// horizontal extent from the time steps, the vertical extent from the line's
// polygon over those columns.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "stages/recognition/line_records.hpp"

namespace inkscan {

// What every character of one line is computed from.
struct LineContext {
    std::uint32_t step_width = 0;  // line-image columns per output time step
    std::span<const DecodedStep> steps;
    const PreparedLine* line = nullptr;
    PixelRect line_rect;           // bounds of the polygon's points
    float x_scale = 0;             // line-image columns to image pixels
    std::u32string_view alphabet;  // class i stands for alphabet[i - 1]
};

// The line's characters, or nothing when no step gives one.
std::optional<RecognizedLine> line_chars(std::u32string_view alphabet, const DecodedLine& decoded);

// The character of step number k, which read class `class_index` at time step
// `position`; nothing when the step starts at or past the line's right edge.
std::optional<RecognizedChar> char_boxes_from_steps(const LineContext& context, std::size_t k,
                                                    std::uint32_t class_index, std::uint32_t position);

// Bounding rectangle of the part of the polygon's edges between x0 and x1.
PixelRect polygon_slice_rect(std::span<const IPoint> polygon, std::int32_t x0, std::int32_t x1);

// Smallest and largest x and y over the points (all zero for no points).
PixelRect polygon_bounds(std::span<const IPoint> polygon);

}  // namespace inkscan
