#pragma once
// The font labels are drawn with: the whole bytes of a font file together with
// its parsed first face. This is the only door to the font library; the rest of
// the code sees glyph numbers, metrics in font units and coverage values.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace murkline {

// A glyph's outline bounding box in font units (y upwards).
struct GlyphBox {
    std::int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// Anti-aliased coverage of a glyph over a block of pixels, row-major, each value
// the absolute covered area of its pixel from 0 to 1.
struct GlyphCoverage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> values;
    float at(std::uint32_t x, std::uint32_t y) const {
        return values[static_cast<std::size_t>(y) * width + x];
    }
};

class LabelFont {
public:
    // Parses face 0 of the bytes. Fails on anything that is not a scalable font
    // with a positive ascender-to-descender height.
    static Result<LabelFont> from_bytes(std::vector<std::uint8_t> bytes);
    static Result<LabelFont> from_file(const std::filesystem::path& path);

    LabelFont(LabelFont&&) noexcept;
    LabelFont& operator=(LabelFont&&) noexcept;
    ~LabelFont();

    // The glyph the character map gives for a code point; 0 when it has none.
    std::uint32_t glyph_index(char32_t code_point) const;
    std::int16_t ascender() const;
    std::int16_t descender() const;  // negative or 0
    // Horizontal advance in font units; 0 when the font gives none.
    std::uint16_t advance(std::uint32_t glyph) const;
    // Horizontal kerning of a pair from the font's kern table; 0 without one.
    std::int32_t kerning(std::uint32_t left, std::uint32_t right) const;
    // The outline's box; none when the glyph has no outline or it cannot be loaded.
    std::optional<GlyphBox> glyph_box(std::uint32_t glyph) const;

    // Rasterises the glyph's outline scaled by `scale` on both axes, font y
    // turned into image y, with the glyph origin at (origin_x, origin_y)
    // measured from the top-left corner of a `width` x `height` pixel block.
    // Parts of the outline outside the block are cut off. Non-zero winding.
    GlyphCoverage rasterize(std::uint32_t glyph, float scale, double origin_x, double origin_y,
                            std::uint32_t width, std::uint32_t height) const;

private:
    struct Face;
    explicit LabelFont(std::unique_ptr<Face> face);
    std::unique_ptr<Face> face_;
};

}  // namespace murkline
