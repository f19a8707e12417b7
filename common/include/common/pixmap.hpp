/*
 * Holds an 8-bit RGB image as one flat byte vector and gives pointer access to a pixel's three
 * bytes by column and row.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace murkline {

// An 8-bit RGB image, row-major, 3 bytes per pixel, no row padding.
struct RgbPixmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3 bytes

    RgbPixmap() = default;
    RgbPixmap(std::uint32_t w, std::uint32_t h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}

    std::size_t byte_size() const { return static_cast<std::size_t>(width) * height * 3; }
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        // The offset is (y * width + x) * 3, worked in size_t so large images do not wrap; e.g.
        // pixel (2, 1) of a 4-wide image starts at byte 18. Coordinates are not checked.
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    bool operator==(const RgbPixmap&) const = default;
};

}  // namespace murkline
