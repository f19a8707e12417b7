/*
 * Wraps a FreeType face held in memory and answers the label code's questions about it in unscaled
 * font units: glyph indices, ascender and descender, advances, kerning and outline boxes, plus
 * grayscale coverage of one glyph at a given float scale. LabelFont owns a Face through a unique
 * pointer, and the Face owns the font bytes, the library instance and the face, which reads from
 * those bytes for as long as it lives. from_bytes, which from_file feeds, returns a font only
 * after checking that the face is scalable and that its ascender lies above its descender.
 * glyph_box and rasterize each reload the glyph into the face's one glyph slot before reading its
 * outline.
 */
#include "redaction/label_font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "common/numeric.hpp"

namespace murkline {
namespace {

// Defining the list macros turns the library's error header into a table of {code, text} pairs
// ended by a null-text entry; undefining its include guard lets the header expand here even when
// it was included before. A code not in the table gets a generic message carrying its number.
std::string freetype_message(FT_Error code) {
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
    static const struct {
        int code;
        const char* text;
    } table[] =
#include FT_ERRORS_H
    for (const auto& entry : table) {
        if (entry.text != nullptr && entry.code == code) return entry.text;
    }
    return "font library error " + std::to_string(code);
}

// Advances, kerning and boxes come back in raw font units, and the caller applies one float scale;
// hinting and embedded bitmaps would otherwise alter outlines and metrics.
constexpr FT_Int32 kUnscaledLoad = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

}  // namespace

struct LabelFont::Face {
    std::vector<std::uint8_t> bytes;  // the face reads from these; never resized
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face is released before the library that created it.
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // Loads the unscaled outline into the glyph slot; false when there is none.
    bool load_outline(std::uint32_t glyph) const {
        if (FT_Load_Glyph(face, glyph, kUnscaledLoad) != 0) return false;
        // A load can succeed and still yield another glyph format or an outline without points;
        // both count as no outline.
        return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0;
    }
};

LabelFont::LabelFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}
LabelFont::LabelFont(LabelFont&&) noexcept = default;
LabelFont& LabelFont::operator=(LabelFont&&) noexcept = default;
LabelFont::~LabelFont() = default;

Result<LabelFont> LabelFont::from_bytes(std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) return make_error("the font file is empty");
    auto face = std::make_unique<Face>();
    face->bytes = std::move(bytes);
    if (FT_Error e = FT_Init_FreeType(&face->library); e != 0) {
        // Reset so that ~Face skips releasing a library on this failure path.
        face->library = nullptr;
        return make_error("cannot start the font library: " + freetype_message(e));
    }
    if (FT_Error e = FT_New_Memory_Face(face->library, face->bytes.data(),
                                        static_cast<FT_Long>(face->bytes.size()), 0, &face->face);
        e != 0) {
        // Reset so that ~Face skips releasing a face on this failure path.
        face->face = nullptr;
        return make_error("not a usable font: " + freetype_message(e));
    }
    // A face without scalable outlines cannot serve glyph_box or rasterize.
    if (!FT_IS_SCALABLE(face->face)) return make_error("not a usable font: it has no outlines");
    // Label sizes are divided by this height; a face without one cannot be scaled.
    if (static_cast<int>(face->face->ascender) - face->face->descender <= 0) {
        return make_error("not a usable font: its ascender is not above its descender");
    }
    return LabelFont(std::move(face));
}

Result<LabelFont> LabelFont::from_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("cannot open the font file " + path.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The read runs to end of file; only bad() marks a real read failure, since reaching the end
    // also sets eof and fail.
    if (in.bad()) return make_error("cannot read the font file " + path.string());
    return from_bytes(std::move(bytes));
}

std::uint32_t LabelFont::glyph_index(char32_t code_point) const {
    // The library answers 0, its missing-glyph index, for a code point the face does not map.
    return FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(code_point));
}

std::int16_t LabelFont::ascender() const { return face_->face->ascender; }
std::int16_t LabelFont::descender() const { return face_->face->descender; }

std::uint16_t LabelFont::advance(std::uint32_t glyph) const {
    FT_Fixed value = 0;
    // With the unscaled load flags the value is in font units; a failed lookup counts as zero
    // width, and the value is clamped into the 16-bit return range.
    if (FT_Get_Advance(face_->face, glyph, kUnscaledLoad, &value) != 0) return 0;
    return static_cast<std::uint16_t>(std::clamp<FT_Fixed>(value, 0, 65535));
}

std::int32_t LabelFont::kerning(std::uint32_t left, std::uint32_t right) const {
    // Faces without kerning data and failed lookups both give a kerning of 0.
    if (!FT_HAS_KERNING(face_->face)) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face_->face, left, right, FT_KERNING_UNSCALED, &delta) != 0) return 0;
    return static_cast<std::int32_t>(std::clamp<FT_Pos>(delta.x, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

std::optional<GlyphBox> LabelFont::glyph_box(std::uint32_t glyph) const {
    if (!face_->load_outline(glyph)) return std::nullopt;
    FT_BBox box;
    FT_Outline_Get_CBox(&face_->face->glyph->outline, &box);
    // Box edges are clamped to plus or minus 65536 units so later float products stay bounded.
    auto to32 = [](FT_Pos v) {
        return static_cast<std::int32_t>(std::clamp<FT_Pos>(v, -65536, 65536));
    };
    return GlyphBox{to32(box.xMin), to32(box.yMin), to32(box.xMax), to32(box.yMax)};
}

GlyphCoverage LabelFont::rasterize(std::uint32_t glyph, float scale, double origin_x, double origin_y,
                                   std::uint32_t width, std::uint32_t height) const {
    GlyphCoverage out;
    if (width == 0 || height == 0 || !face_->load_outline(glyph)) return out;
    const FT_Outline& source = face_->face->glyph->outline;

    // Block-relative 26.6 coordinates with y upwards from the block's bottom
    // edge, as the rasteriser's bitmaps have it. Kept far inside FT_Pos and the
    // rasteriser's own coordinate range.
    constexpr double kLimit = 1 << 24;
    // Pixels to 26.6 fixed point, clamped first; for example 1.5 pixels becomes 96.
    auto to_26_6 = [&](double pixels) {
        return saturating_round<FT_Pos>(std::clamp(pixels, -kLimit, kLimit) * 64.0);
    };
    std::vector<FT_Vector> points(static_cast<std::size_t>(source.n_points));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float sx = scale * static_cast<float>(source.points[i].x);
        const float sy = scale * static_cast<float>(source.points[i].y);
        points[i].x = to_26_6(origin_x + sx);
        // Font y grows upward from the baseline at origin_y, while the block's rows grow downward
        // from its top; subtracting from height flips into the rasteriser's bottom-up frame, e.g.
        // height 20, origin_y 15 and sy 10 give 15.
        points[i].y = to_26_6(static_cast<double>(height) - (origin_y - sy));
    }
    // The outline handed to the rasteriser points only at these local copies, so the slot's loaded
    // outline is left as it was.
    std::vector<char> tags(source.tags, source.tags + source.n_points);
    std::vector<short> contours(source.contours, source.contours + source.n_contours);
    FT_Outline outline{};
    outline.n_points = source.n_points;
    outline.n_contours = source.n_contours;
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    // Clearing the even-odd flag makes the rasteriser fill by the non-zero winding rule.
    outline.flags = source.flags & ~FT_OUTLINE_EVEN_ODD_FILL;

    std::vector<unsigned char> gray(static_cast<std::size_t>(width) * height, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = height;
    bitmap.width = width;
    bitmap.pitch = static_cast<int>(width);
    bitmap.buffer = gray.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    // The bitmap pitch is an int, so a wider block is refused; on this or any rasteriser failure
    // out is returned as default-constructed, which draw_glyph rejects by its size check.
    if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        FT_Outline_Get_Bitmap(face_->library, &outline, &bitmap) != 0) {
        return out;
    }
    out.width = width;
    out.height = height;
    out.values.resize(gray.size());
    // The rasteriser stores an area of a whole pixel as 255.
    std::transform(gray.begin(), gray.end(), out.values.begin(),
                   [](unsigned char v) { return static_cast<float>(v) / 255.0f; });
    return out;
}

}  // namespace murkline
