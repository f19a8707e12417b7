/*
 * Fixtures for the burn, label and encoding tests. They include a patterned test image, a helper
 * that builds a redaction box with common defaults, a single-pixel reader, and two fonts from
 * fixed system paths. Each font is loaded on first use and then shared by every caller.
 */
#pragma once
// Small images, boxes and the test fonts shared by the burn, label and
// encoding tests.

#include <cstdint>
#include <optional>
#include <string>

#include "common/pixmap.hpp"
#include "redaction/burn_engine.hpp"
#include "redaction/label_font.hpp"
#include "redaction/redaction.hpp"

namespace murkline::testing {

inline constexpr const char* kMonoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// Proportional, with a kern table.
inline constexpr const char* kKernedFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Every pixel different from its neighbours, so a changed pixel shows.
inline RgbPixmap pattern_image(std::uint32_t w, std::uint32_t h) {
    RgbPixmap img(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            // Each channel wraps modulo 256 through the cast. For x=1, y=2 the pixel is 13, 67 and
            // 39.
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
            p[1] = static_cast<std::uint8_t>(x * 5 + y * 11 + 40);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 13);
        }
    }
    return img;
}

// By default a box is solid, filled black, unprotected and unlabelled, so tests only spell out
// what they vary.
inline Redaction box(double x, double y, double w, double h, StyleKind style = StyleKind::Solid,
                     Fill fill = Fill::Black, bool is_protected = false,
                     std::optional<std::string> label = std::nullopt) {
    Redaction r;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.style = style;
    r.fill = fill;
    r.is_protected = is_protected;
    r.label = std::move(label);
    return r;
}

inline Rgb pixel(const RgbPixmap& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

inline const LabelFont& mono_font() {
    // The function-local static loads the file once per process. Every later call returns the same
    // font.
    static const LabelFont font = std::move(LabelFont::from_file(kMonoFontPath)).value();
    return font;
}

inline const LabelFont& kerned_font() {
    static const LabelFont font = std::move(LabelFont::from_file(kKernedFontPath)).value();
    return font;
}

}  // namespace murkline::testing
