#pragma once
// Writing a box's pseudonym onto its bar: as large as the box allows, shrunk
// once and if need be cut short with an ellipsis, centred, painted without
// blending, never outside the box or inside a protected rectangle.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/pixmap.hpp"
#include "redaction/burn_engine.hpp"
#include "redaction/label_font.hpp"
#include "redaction/redaction.hpp"

namespace murkline {

inline constexpr double kLabelSideRoom = 6.0;
inline constexpr double kLabelHeightFactor = 0.72;
inline constexpr double kLargestLabelSize = 240.0;
inline constexpr double kSmallestLabelSize = 8.0;
inline constexpr std::string_view kEllipsis = "\u2026";
inline constexpr float kCoverageThreshold = 0.5f;

struct FittedLabel {
    std::string text;
    double size = 0;
    bool operator==(const FittedLabel&) const = default;
};

// The pixel scale of font units at a label size: the size spans the distance
// from the descender line to the ascender line.
float label_scale(const LabelFont& font, double size);

// Advance width of the UTF-8 text at the size, kerning included.
double text_width(const LabelFont& font, std::string_view text, double size);

FittedLabel fit_label(const LabelFont& font, std::string_view label, std::uint32_t box_width,
                      std::uint32_t box_height);

// Paints the label's glyphs over `rect` in the text level of `fill`: black on
// white bars, white otherwise. Nothing happens without a font or a label.
void draw_label(RgbPixmap& image, const BurnRect& rect, const std::optional<std::string>& label, Fill fill,
                const LabelFont* font, std::span<const BurnRect> protected_list);

}  // namespace murkline
