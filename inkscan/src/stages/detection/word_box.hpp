#pragma once
// The word rectangle that text detection produces and layout analysis and
// recognition consume, with the derived geometry they share.

#include <array>
#include <cstdint>

namespace inkscan {

struct PointF {
    float x = 0.0f;
    float y = 0.0f;
};

// An axis-aligned rectangle in floats.
struct RectF {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// An integer rectangle in image pixels.
struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// An oriented rectangle: centre, unit up axis, extent along the side axis
// (up_y, -up_x) as `width` and along the up axis as `height`.
struct WordBox {
    float centre_x = 0.0f;
    float centre_y = 0.0f;
    float up_x = 0.0f;
    float up_y = 1.0f;
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const WordBox&, const WordBox&) = default;
};

// The smaller / larger of two floats, passing over a NaN operand (as
// fmin and fmax do, inline).
inline float min_number(float a, float b) { return (b < a || a != a) ? b : a; }
inline float max_number(float a, float b) { return (b > a || a != a) ? b : a; }

// The four corners: C - h/2 up - w/2 side, C - h/2 up + w/2 side,
// C + h/2 up + w/2 side, C + h/2 up - w/2 side.
std::array<PointF, 4> corners(const WordBox& box);

// Smallest and largest x and y of the corners. Corners that are not a
// number are passed over; a box with no usable corner gives NaN edges.
RectF bounding_rect(const WordBox& box);

}  // namespace inkscan
