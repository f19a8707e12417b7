/*
 * Converts an interleaved 8-bit image into a one-channel float tensor. It checks the sizes and
 * derives the channel count, then maps each pixel through per-byte lookup tables: grey bytes
 * directly, colour bytes as a weighted luminance sum, shifted by -0.5.
 */
#include "stages/detection/preprocess.hpp"

#include <array>
#include <limits>

namespace inkscan {

using murkline::make_error;

namespace {

// (b / 255) * k for every byte value, in f32 exactly as computed per pixel.
std::array<float, 256> scaled_bytes(float k) {
    // The 256 precomputed values replace each pixel's division and multiply with a lookup giving
    // the same f32 result.
    std::array<float, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = static_cast<float>(b) / 255.0f * k;
    return table;
}

}  // namespace

murkline::Result<Tensor> prepare_input(std::span<const std::uint8_t> data, std::uint32_t width,
                                       std::uint32_t height) {
    const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
    // Rejecting zero pixels also keeps the divisions below from dividing by zero.
    if (n == 0) return make_error("channel count is not 1, 3 or 4");
    if (data.size() % n != 0) return make_error("data length is not a multiple of `width * height`");
    const std::uint64_t channels = data.size() / n;
    if (channels != 1 && channels != 3 && channels != 4) return make_error("channel count is not 1, 3 or 4");
    // Shape entries are int, so each side must fit in one.
    constexpr auto int_max = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (width > int_max || height > int_max) return make_error("image is too large");

    Tensor out;
    out.shape = {1, static_cast<int>(height), static_cast<int>(width)};
    out.data.resize(static_cast<std::size_t>(n));
    float* dst = out.data.data();
    const std::uint8_t* src = data.data();
    if (channels == 1) {
        static const auto grey = scaled_bytes(1.0f);
        for (std::uint64_t i = 0; i < n; ++i) dst[i] = grey[src[i]] - 0.5f;
        return out;
    }
    static const auto red = scaled_bytes(0.299f);
    static const auto green = scaled_bytes(0.587f);
    static const auto blue = scaled_bytes(0.114f);
    const auto stride = static_cast<std::size_t>(channels);
    // Stepping by the channel count reads R, G and B and skips alpha in RGBA; white gives about
    // 0.299 - 0.5 + 0.587 + 0.114 = 0.5.
    for (std::uint64_t i = 0; i < n; ++i, src += stride) {
        float g = red[src[0]] - 0.5f;
        g = g + green[src[1]];
        g = g + blue[src[2]];
        dst[i] = g;
    }
    return out;
}

}  // namespace inkscan
