#pragma once
// The device-independent bitmap block that clipboards of the desktop world
// understand: a 124-byte version-5 bitmap info header followed by 32-bit
// pixels, bottom row first, bytes B, G, R, A. Also wrapped as a .bmp file for
// clipboard targets that want "image/bmp".

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace murkline::app {

inline constexpr std::size_t kDibV5HeaderSize = 124;

// `rgba` holds width * height pixels, top row first, bytes R, G, B, A.
// None when the sizes do not fit the header's 32-bit fields or the buffer.
std::optional<std::vector<std::uint8_t>> build_dib_v5(std::span<const std::uint8_t> rgba,
                                                      std::uint32_t width, std::uint32_t height);

// A complete BMP file: the 14-byte file header, then the DIB block.
std::vector<std::uint8_t> bmp_file_from_dib(std::span<const std::uint8_t> dib);

}  // namespace murkline::app
