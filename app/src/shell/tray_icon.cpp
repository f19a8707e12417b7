/*
 * Turns the program's icons into ARGB byte images for the tray: icon_pixmap_from_rows checks and
 * converts raw RGB or RGBA rows, icon_pixmap_from_png decodes a PNG through gdk-pixbuf and passes
 * its pixels on, and tray_icon_pixmaps gathers the window icon and the embedded PNGs into one
 * square image per width, up to 256, smallest first.
 */
#include "tray_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "embedded_files.hpp"
#include "shell_config.hpp"

namespace murkline::app {
namespace {

// Hosts scale down; anything above this is only traffic on every query.
constexpr int kLargestTraySize = 256;

}  // namespace

std::optional<IconPixmap> icon_pixmap_from_rows(std::span<const std::uint8_t> pixels, int width, int height,
                                                int rowstride, int channels) {
    // Alpha comes from the fourth byte with 4 channels and is set opaque with 3.
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return std::nullopt;
    const auto row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    if (rowstride < 0 || static_cast<std::size_t>(rowstride) < row_bytes) return std::nullopt;
    // The last row need not be padded to the full stride.
    const std::size_t needed = static_cast<std::size_t>(rowstride) * static_cast<std::size_t>(height - 1) + row_bytes;
    // E.g. width 16, 4 channels, stride 68, height 16: row_bytes is 64 and needed is 68 * 15 + 64
    // = 1084 bytes.
    if (pixels.size() < needed) return std::nullopt;
    IconPixmap out;
    out.width = width;
    out.height = height;
    out.argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowstride);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            out.argb.push_back(channels == 4 ? p[3] : 0xff);
            // Bytes R, G, B (, A) become A, R, G, B, e.g. RGBA 10 20 30 40 gives 40 10 20 30.
            out.argb.insert(out.argb.end(), {p[0], p[1], p[2]});
        }
    }
    return out;
}

std::optional<IconPixmap> icon_pixmap_from_png(std::span<const unsigned char> bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return std::nullopt;
    std::optional<IconPixmap> out;
    // Both the write and the close must succeed; close runs even after a failed write, so the
    // loader is finished either way.
    const gboolean written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    const gboolean closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // Only 8-bit RGB pixbufs fit the converter's byte layout; any other gives none.
    if (pixbuf != nullptr && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
        gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
        // The span covers the pixbuf's byte length, which icon_pixmap_from_rows checks against
        // stride and height.
        const std::span<const std::uint8_t> pixels(gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_byte_length(pixbuf));
        out = icon_pixmap_from_rows(pixels, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                                    gdk_pixbuf_get_rowstride(pixbuf), gdk_pixbuf_get_n_channels(pixbuf));
    }
    // The pixbuf belongs to the loader, so only the converted copy in out outlives this unref.
    g_object_unref(loader);
    return out;
}

std::vector<IconPixmap> tray_icon_pixmaps() {
    std::vector<IconPixmap> out;
    const auto& window_icon = window_icon_rgba();
    // The window icon is packed RGBA, so its stride is the width times 4.
    if (auto icon = icon_pixmap_from_rows(window_icon, kWindowIconSize, kWindowIconSize, kWindowIconSize * 4, 4)) {
        out.push_back(std::move(*icon));
    }
    for (const EmbeddedFile& file : embedded_icon_files()) {
        auto icon = icon_pixmap_from_png(file.bytes);
        // Non-square images and those wider than 256 are skipped.
        if (!icon || icon->width != icon->height || icon->width > kLargestTraySize) continue;
        const bool have_size = std::any_of(out.begin(), out.end(), [&](const IconPixmap& known) {
            return known.width == icon->width;
        });
        // The first image of each width is kept; the window icon, added first, wins over any PNG
        // of its size.
        if (!have_size) out.push_back(std::move(*icon));
    }
    std::sort(out.begin(), out.end(), [](const IconPixmap& a, const IconPixmap& b) { return a.width < b.width; });
    return out;
}

}  // namespace murkline::app
