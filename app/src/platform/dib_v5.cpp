/*
 * Builds a version-5 DIB block from top-row-first RGBA pixels, and wraps a DIB block into a BMP
 * file. build_dib_v5 checks the sizes, writes the header fields at fixed offsets into a
 * zero-filled buffer, then copies the rows in reverse order while swapping red and blue.
 * bmp_file_from_dib prepends the file header, whose pixel offset assumes the 124-byte header with
 * no colour table. put32 and put16 write little-endian values into space the caller has already
 * allocated.
 */
#include "platform/dib_v5.hpp"

#include <cstring>
#include <limits>

namespace murkline::app {

namespace {

// The bytes go in least significant first. The caller must make sure `at + 3` lies inside `out`.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    out[at + 2] = static_cast<std::uint8_t>(v >> 16);
    out[at + 3] = static_cast<std::uint8_t>(v >> 24);
}
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> build_dib_v5(std::span<const std::uint8_t> rgba,
                                                      std::uint32_t width, std::uint32_t height) {
    constexpr auto i32_max = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    // The header stores width and height as signed 32-bit fields.
    if (width > i32_max || height > i32_max) return std::nullopt;
    const std::uint64_t pixel_bytes = std::uint64_t{width} * height * 4;
    // `rgba` must hold at least width * height * 4 bytes, and header plus pixels must fit in
    // size_t. For example, 2 x 1 pixels give 8 pixel bytes and a 132-byte block.
    if (pixel_bytes > rgba.size() || pixel_bytes > std::numeric_limits<std::size_t>::max() - kDibV5HeaderSize) {
        return std::nullopt;
    }
    // Header fields that are not written, such as those at offsets 24 to 39, stay zero.
    std::vector<std::uint8_t> out(kDibV5HeaderSize + static_cast<std::size_t>(pixel_bytes), 0);
    put32(out, 0, kDibV5HeaderSize);
    put32(out, 4, width);
    put32(out, 8, height);  // positive: rows stored bottom-up
    put16(out, 12, 1);
    put16(out, 14, 32);
    put32(out, 16, 3);  // bit fields
    put32(out, 20, static_cast<std::uint32_t>(pixel_bytes));  // the header's field is 32 bits wide
    // These are the red, green, blue and alpha masks of a little-endian 32-bit pixel stored as B,
    // G, R, A.
    put32(out, 40, 0x00FF0000);
    put32(out, 44, 0x0000FF00);
    put32(out, 48, 0x000000FF);
    put32(out, 52, 0xFF000000);
    put32(out, 56, 0x73524742);  // "sRGB"
    put32(out, 108, 4);          // rendering intent: images
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Output row y takes source row height - 1 - y. With height 3, output row 0 comes from
        // source row 2.
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::uint8_t* dst = out.data() + kDibV5HeaderSize + static_cast<std::size_t>(y) * row;
        for (std::size_t x = 0; x < row; x += 4) {
            // Red and blue swap places; green and alpha keep theirs.
            dst[x] = src[x + 2];
            dst[x + 1] = src[x + 1];
            dst[x + 2] = src[x];
            dst[x + 3] = src[x + 3];
        }
    }
    return out;
}

std::vector<std::uint8_t> bmp_file_from_dib(std::span<const std::uint8_t> dib) {
    std::vector<std::uint8_t> out(14 + dib.size(), 0);
    out[0] = 'B';
    out[1] = 'M';
    const std::uint64_t total = out.size();
    // A total that does not fit in 32 bits is written as 0.
    put32(out, 2, total > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(total));
    // The pixel offset is 14 + 124 = 138, which is correct only for a DIB that begins with the
    // version-5 header.
    put32(out, 10, 14 + static_cast<std::uint32_t>(kDibV5HeaderSize));
    std::memcpy(out.data() + 14, dib.data(), dib.size());
    return out;
}

}  // namespace murkline::app
