#pragma once
// Renders a plausible screenshot for the tests and the benchmark: dark text
// lines in DejaVu Sans on a light window, with values the detectors look for.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/pixmap.hpp"
#include "redaction/label_font.hpp"

namespace murkline::app::testing {

struct PlantedText {
    std::string text;
    double x = 0;
    double top = 0;
    double height = 24;  // ascender-to-descender height in pixels
};

inline std::optional<LabelFont> screenshot_font() {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}) {
        auto font = LabelFont::from_file(path);
        if (font.ok()) return std::move(font.value());
    }
    return std::nullopt;
}

// Draws ASCII text with its top-left corner at (x, top), blending dark grey
// over whatever is below.
inline void draw_text(RgbPixmap& image, const LabelFont& font, const PlantedText& planted) {
    const double units = static_cast<double>(font.ascender()) - font.descender();
    const float scale = static_cast<float>(planted.height / units);
    const double baseline = planted.top + font.ascender() * scale;
    double pen = planted.x;
    std::uint32_t previous = 0;
    for (char c : planted.text) {
        const std::uint32_t glyph = font.glyph_index(static_cast<unsigned char>(c));
        if (previous != 0) pen += font.kerning(previous, glyph) * scale;
        const double advance = font.advance(glyph) * scale;
        const int left = static_cast<int>(std::floor(pen)) - 2;
        const int top = static_cast<int>(std::floor(planted.top)) - 2;
        const auto width = static_cast<std::uint32_t>(advance + 6);
        const auto height = static_cast<std::uint32_t>(planted.height + 6);
        const GlyphCoverage coverage = font.rasterize(glyph, scale, pen - left, baseline - top, width, height);
        for (std::uint32_t gy = 0; gy < coverage.height; ++gy) {
            for (std::uint32_t gx = 0; gx < coverage.width; ++gx) {
                const int px = left + static_cast<int>(gx);
                const int py = top + static_cast<int>(gy);
                if (px < 0 || py < 0 || px >= static_cast<int>(image.width) || py >= static_cast<int>(image.height)) {
                    continue;
                }
                const float a = std::clamp(coverage.at(gx, gy), 0.0f, 1.0f);
                std::uint8_t* pixel = image.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
                for (int ch = 0; ch < 3; ++ch) {
                    pixel[ch] = static_cast<std::uint8_t>(std::lround(pixel[ch] * (1.0f - a) + 30.0f * a));
                }
            }
        }
        pen += advance;
        previous = glyph;
    }
}

// A light window with a title strip and the given lines.
inline RgbPixmap render_screenshot(std::uint32_t width, std::uint32_t height, const std::vector<PlantedText>& lines,
                                   const LabelFont& font) {
    RgbPixmap image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.at(x, y);
            const std::uint8_t level = y < 36 ? 225 : 250;
            pixel[0] = pixel[1] = pixel[2] = level;
        }
    }
    for (const PlantedText& line : lines) draw_text(image, font, line);
    return image;
}

// The lines the real-model test and the benchmark plant.
inline std::vector<PlantedText> planted_secrets() {
    return {
        {"Deployment notes for the staging cluster", 60, 80},
        {"Contact: alice.moreau@brightwave.io for access", 60, 130},
        {"Gateway address 52.14.233.7 port 8443", 60, 180},
        {"export GITHUB_TOKEN=ghp_R8fK2mQ7vXa9TbW3nYc5pHd4sNe6gJu2kZw7", 60, 230},
        {"Everything else on this page is harmless text.", 60, 280},
    };
}

}  // namespace murkline::app::testing
