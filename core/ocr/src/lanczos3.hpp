#pragma once
// Enlarging an RGB image to exactly twice its width and height with the
// Lanczos3 filter: separable, weights sinc(x) sinc(x / 3) for |x| < 3,
// normalised over the source pixels that exist, rounded and clamped to
// 0 .. 255.

#include "common/pixmap.hpp"

namespace murkline {

// Weight of the Lanczos3 filter at distance x.
double lanczos3_weight(double x);

// The image at twice the width and height. Memory beyond the result is a
// strip of rows at a time.
RgbPixmap enlarge_twice_lanczos3(const RgbPixmap& image);

}  // namespace murkline
