#pragma once
// Burning reviewed redactions into the pixels: flat bars (with a pseudonym on
// labeled ones), blur and pixelation. No pixel inside a protected box changes,
// whichever box covers it, and the image given in is never modified.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/pixmap.hpp"
#include "redaction/label_font.hpp"
#include "redaction/redaction.hpp"

namespace murkline {

// A pixel rectangle with exclusive right and bottom edges.
struct BurnRect {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    std::uint32_t width() const { return empty() ? 0 : right - left; }
    std::uint32_t height() const { return empty() ? 0 : bottom - top; }
    bool contains(std::uint32_t px, std::uint32_t py) const {
        return left <= px && px < right && top <= py && py < bottom;
    }
    bool operator==(const BurnRect&) const = default;
};

// The rectangles of the protected records, in list order, empty ones left out.
using ProtectedList = std::vector<BurnRect>;

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr std::uint32_t kBlurMargin = 40;
inline constexpr int kBlurRadius = 65;  // 131 taps
inline constexpr float kBlurSigma = 20.0f;
inline constexpr std::uint32_t kPixelateBlock = 12;

// The grey level a fill writes to all three channels: 0, 255 or 128.
std::uint8_t grey_level(Fill fill);

bool is_protected_pixel(std::span<const BurnRect> protected_list, std::uint32_t px, std::uint32_t py);

// Every pixel the box touches, even partly, clamped to the image. A box
// starting at or beyond the right or bottom edge comes out empty; NaN
// coordinates give 0.
BurnRect burn_rect_of(const Redaction& redaction, std::uint32_t image_width, std::uint32_t image_height);

ProtectedList protected_list_of(std::span<const Redaction> redactions, std::uint32_t image_width,
                                std::uint32_t image_height);

// Blur and pixelate boxes first, from the input image's pixels; then solid and
// labeled bars over them. Protected records are never drawn. `font` may be null:
// labeled boxes are then plain bars.
RgbPixmap burn_redactions(const LabelFont* font, const RgbPixmap& image,
                          std::span<const Redaction> redactions);
inline RgbPixmap burn_redactions(const std::optional<LabelFont>& font, const RgbPixmap& image,
                                 std::span<const Redaction> redactions) {
    return burn_redactions(font ? &*font : nullptr, image, redactions);
}

void fill_rect(RgbPixmap& image, const BurnRect& rect, Rgb colour, std::span<const BurnRect> protected_list);

// Copies the tile over the rectangle; rectangle pixels the tile does not
// reach become black.
void paste_tile(RgbPixmap& image, const BurnRect& rect, const RgbPixmap& tile,
                std::span<const BurnRect> protected_list);

// The 131-tap Gaussian (sigma 20) of the rectangle, computed over a window of
// the rectangle plus 40 px on each side; the window's edge pixels repeat
// beyond it. `rect` must be non-empty and inside `source`.
RgbPixmap blur_box(const RgbPixmap& source, const BurnRect& rect);

// 12 x 12 blocks from the rectangle's top-left corner, each the truncated mean
// of its source pixels. `rect` must be non-empty and inside `source`.
RgbPixmap pixelate_box(const RgbPixmap& source, const BurnRect& rect);

}  // namespace murkline
