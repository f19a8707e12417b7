#pragma once
// Draws text into an RgbPixmap with FreeType for the real-model tests and the
// benchmark, and reports where the ink went.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/pixmap.hpp"

namespace inkscan::testing {

inline const char* const dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const dejavu_sans_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* const dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct Rgb {
    std::uint8_t r, g, b;
};

// Ink extent: left, top inclusive; right, bottom exclusive. Empty when right <= left.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    void add(const InkBox& o) {
        if (o.empty()) return;
        if (empty()) {
            *this = o;
            return;
        }
        left = std::min(left, o.left), top = std::min(top, o.top);
        right = std::max(right, o.right), bottom = std::max(bottom, o.bottom);
    }
};

// One drawn line: its text, the ink of each byte's character (spaces empty)
// and of the whole line.
struct DrawnLine {
    std::string text;
    std::vector<InkBox> char_ink;  // one per character (ASCII text: per byte)
    InkBox ink;
};

class TextRenderer {
public:
    TextRenderer() {
        if (FT_Init_FreeType(&library_)) throw std::runtime_error("FreeType init failed");
    }
    ~TextRenderer() {
        for (auto& [path, face] : faces_) FT_Done_Face(face);
        FT_Done_FreeType(library_);
    }
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Draws ASCII `text` with its top-left corner of the em box at (x, y).
    DrawnLine draw(murkline::RgbPixmap& image, const std::string& text, int x, int y, int pixel_size,
                   Rgb colour, const char* font = dejavu_sans) {
        FT_Face face = face_for(font);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
        const int baseline = y + static_cast<int>(face->size->metrics.ascender >> 6);
        DrawnLine line;
        line.text = text;
        long pen = static_cast<long>(x) << 6;
        for (unsigned char c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER)) throw std::runtime_error("glyph load failed");
            const FT_GlyphSlot g = face->glyph;
            const int gx = static_cast<int>(pen >> 6) + g->bitmap_left;
            const int gy = baseline - g->bitmap_top;
            InkBox ink;
            for (unsigned row = 0; row < g->bitmap.rows; ++row) {
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    const int a = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
                    const int px = gx + static_cast<int>(col), py = gy + static_cast<int>(row);
                    if (a == 0 || px < 0 || py < 0 || px >= static_cast<int>(image.width) ||
                        py >= static_cast<int>(image.height)) {
                        continue;
                    }
                    std::uint8_t* p = image.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
                    p[0] = static_cast<std::uint8_t>((colour.r * a + p[0] * (255 - a)) / 255);
                    p[1] = static_cast<std::uint8_t>((colour.g * a + p[1] * (255 - a)) / 255);
                    p[2] = static_cast<std::uint8_t>((colour.b * a + p[2] * (255 - a)) / 255);
                    // Faint anti-aliasing fringes are not ink a reader would miss.
                    if (a >= 64) ink.add(InkBox{px, py, px + 1, py + 1});
                }
            }
            line.char_ink.push_back(ink);
            line.ink.add(ink);
            pen += g->advance.x;
        }
        return line;
    }

    // Advance width of `text` in pixels.
    int measure(const std::string& text, int pixel_size, const char* font = dejavu_sans) {
        FT_Face face = face_for(font);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
        long pen = 0;
        for (unsigned char c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_DEFAULT)) throw std::runtime_error("glyph load failed");
            pen += face->glyph->advance.x;
        }
        return static_cast<int>(pen >> 6);
    }

private:
    FT_Face face_for(const char* path) {
        auto it = faces_.find(path);
        if (it != faces_.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, path, 0, &face)) throw std::runtime_error(std::string("cannot open font ") + path);
        faces_[path] = face;
        return face;
    }

    FT_Library library_ = nullptr;
    std::map<std::string, FT_Face> faces_;
};

inline murkline::RgbPixmap filled(std::uint32_t w, std::uint32_t h, Rgb colour) {
    murkline::RgbPixmap image(w, h);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = colour.r, image.pixels[i + 1] = colour.g, image.pixels[i + 2] = colour.b;
    }
    return image;
}

inline void fill_rect(murkline::RgbPixmap& image, int x0, int y0, int x1, int y1, Rgb colour) {
    for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(image.height)); ++y) {
        for (int x = std::max(x0, 0); x < std::min<int>(x1, static_cast<int>(image.width)); ++x) {
            auto* p = image.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
        }
    }
}

}  // namespace inkscan::testing
