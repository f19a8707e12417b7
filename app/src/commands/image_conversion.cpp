/*
 * Converts between the clipboard's four-byte RGBA pixels and the session's three-byte RGB pixmaps,
 * dropping alpha one way and making every pixel opaque the other.
 */
#include "commands/image_conversion.hpp"

namespace murkline::app {

murkline::Result<RgbPixmap> rgb_from_clipboard_image(const ClipboardImage& image) {
    const std::uint64_t w = image.width;
    const std::uint64_t h = image.height;
    // w * 4 fits in 64 bits; only the product with h can overflow.
    if (h != 0 && w * 4 > UINT64_MAX / h) return murkline::make_error("image size overflows");
    // The product is formed only after the check: for w = 2^31 and h = 2^33, w·4 = 2^33 exceeds
    // UINT64_MAX / h, about 2^31, so that size is refused.
    const std::uint64_t needed = w * 4 * h;
    if (needed > image.rgba.size()) return murkline::make_error("fewer pixel bytes than the image size needs");
    RgbPixmap out(image.width, image.height);
    const std::size_t pixels = static_cast<std::size_t>(w * h);
    // i counts pixels: pixel 2 reads source bytes 8 to 10 and writes target bytes 6 to 8.
    for (std::size_t i = 0; i < pixels; ++i) {
        out.pixels[3 * i] = image.rgba[4 * i];
        out.pixels[3 * i + 1] = image.rgba[4 * i + 1];
        out.pixels[3 * i + 2] = image.rgba[4 * i + 2];
    }
    return out;
}

std::vector<std::uint8_t> rgba_from_rgb(const RgbPixmap& image) {
    // The width is widened before the multiply, so the count is computed in size_t rather than in
    // 32 bits.
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    std::vector<std::uint8_t> out(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        out[4 * i] = image.pixels[3 * i];
        out[4 * i + 1] = image.pixels[3 * i + 1];
        out[4 * i + 2] = image.pixels[3 * i + 2];
        out[4 * i + 3] = 255;
    }
    return out;
}

}  // namespace murkline::app
