#pragma once
// The tray icon's images in the form status-notifier hosts read: ARGB32
// pixels, network byte order (alpha, red, green, blue bytes), rows top to
// bottom.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace murkline::app {

struct IconPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;  // width * height * 4 bytes
};

// Converts 8-bit rows of RGB (3 channels) or RGBA (4 channels) pixels whose
// rows are `rowstride` bytes apart. None when the sizes do not fit the data.
std::optional<IconPixmap> icon_pixmap_from_rows(std::span<const std::uint8_t> pixels, int width, int height,
                                                int rowstride, int channels);

// Decodes a PNG file's bytes; none when they are not a usable 8-bit image.
std::optional<IconPixmap> icon_pixmap_from_png(std::span<const unsigned char> bytes);

// The window icon (16 x 16) followed by each larger bundle icon, smallest
// first, one image per size.
std::vector<IconPixmap> tray_icon_pixmaps();

}  // namespace murkline::app
