#pragma once
// Clipboard pixels (RGBA) to session pixels (RGB) and back.

#include <cstdint>
#include <vector>

#include "common/pixmap.hpp"
#include "common/result.hpp"
#include "platform/clipboard.hpp"

namespace murkline::app {

// Drops the alpha byte of every pixel (no blending). Fails when width x 4 x
// height overflows or exceeds the bytes delivered; extra bytes are ignored.
murkline::Result<RgbPixmap> rgb_from_clipboard_image(const ClipboardImage& image);

// R, G, B, 255 for every pixel.
std::vector<std::uint8_t> rgba_from_rgb(const RgbPixmap& image);

}  // namespace murkline::app
