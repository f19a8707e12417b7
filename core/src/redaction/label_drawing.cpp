// The fit decisions compare measured widths with the room exactly, so this
// file is built without fused multiply-add: every build must round alike.
#include "redaction/label_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/numeric.hpp"

namespace murkline {
namespace {

// A decoded character's glyph index paired with the byte offset where its UTF-8 sequence starts,
// so a cut counted in characters maps back to a cut in the original bytes.
struct LabelChar {
    std::uint32_t glyph;
    std::size_t start;  // byte offset in the text
};

// Unicode scalar values of UTF-8 text; every byte that does not start a
// well-formed sequence counts as one U+FFFD character.
std::vector<char32_t> decode_utf8(std::string_view text, std::vector<std::size_t>* starts) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    // True when the byte at `at` exists and has the 10xxxxxx continuation form; past the end it is
    // false, so a truncated sequence falls through to U+FFFD.
    auto cont = [&](std::size_t at) {
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Until a branch below accepts a sequence, one byte is consumed and U+FFFD produced, so
        // decoding resumes at the very next byte.
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            // Lead bytes C0 and C1 are excluded above because they could only encode overlong
            // values below 0x80; for example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            const char32_t v = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            // Values below 0x800 are overlong and D800 to DFFF are surrogates; either leaves the
            // lead byte as one U+FFFD.
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                len = 3;
            }
        } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            const char32_t v = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                               ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            // Values below 0x10000 are overlong, and an F4 lead can still give values above
            // 0x10FFFF; both are rejected.
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                len = 4;
            }
        }
        // One start per output character, in step with out, so label_chars can index both with the
        // same i.
        if (starts != nullptr) starts->push_back(i);
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::vector<LabelChar> label_chars(const LabelFont& font, std::string_view text) {
    std::vector<std::size_t> starts;
    const std::vector<char32_t> cps = decode_utf8(text, &starts);
    std::vector<LabelChar> chars;
    chars.reserve(cps.size());
    // A character the font lacks still gets an entry with the glyph index the font returns, so the
    // character count always matches the decoded text.
    for (std::size_t i = 0; i < cps.size(); ++i) chars.push_back({font.glyph_index(cps[i]), starts[i]});
    return chars;
}

// One character's share of a width: the kerning with the previous glyph (none
// for the first) and then its advance, each a single-precision product added
// to the double-precision sum in that order.
double add_char(const LabelFont& font, double width, float s, const std::uint32_t* previous, std::uint32_t glyph) {
    // Each term is rounded to float before it is widened, so this function, measure, fit_label's
    // prefix sums and draw_label's pen steps yield identical doubles for the same characters.
    if (previous != nullptr) width += static_cast<double>(s * static_cast<float>(font.kerning(*previous, glyph)));
    width += static_cast<double>(s * static_cast<float>(font.advance(glyph)));
    return width;
}

double measure(const LabelFont& font, std::span<const LabelChar> chars, float s) {
    double width = 0.0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // The same left-to-right fold from zero as fit_label's prefix loop, so measuring the first
        // n characters equals prefix[n] exactly; an empty span gives 0.
        width = add_char(font, width, s, i == 0 ? nullptr : &chars[i - 1].glyph, chars[i].glyph);
    }
    return width;
}

std::int64_t floor_to_int(float v) { return saturating_cast<std::int64_t>(std::floor(v)); }
std::int64_t ceil_to_int(float v) { return saturating_cast<std::int64_t>(std::ceil(v)); }

void draw_glyph(RgbPixmap& image, const BurnRect& rect, const LabelFont& font, std::uint32_t glyph, float s,
                float origin_x, float origin_y, std::uint8_t level, std::span<const BurnRect> protected_list) {
    const std::optional<GlyphBox> box = font.glyph_box(glyph);
    // A glyph without an outline or with a zero-area box paints nothing.
    if (!box || box->x_max <= box->x_min || box->y_max <= box->y_min) return;

    // Fractional parts of the origin go in before rounding, integer parts after.
    const std::int64_t ix = floor_to_int(origin_x);
    const std::int64_t iy = floor_to_int(origin_y);
    // fx and fy lie in [0, 1), so the scaled box is computed near zero where float keeps sub-pixel
    // precision and the large integer part is added exactly; e.g. origin_x 1000.25, s 0.01 and
    // x_min 100 give c0 = floor(1.25) + 1000 = 1001.
    const float fx = origin_x - std::floor(origin_x);
    const float fy = origin_y - std::floor(origin_y);
    const std::int64_t c0 = floor_to_int(fx + s * static_cast<float>(box->x_min)) + ix;
    const std::int64_t c1 = ceil_to_int(fx + s * static_cast<float>(box->x_max)) + ix;
    // Image rows grow downward while font units grow upward, so the top row comes from y_max and
    // the bottom row from y_min.
    const std::int64_t r0 = floor_to_int(fy - s * static_cast<float>(box->y_max)) + iy;
    const std::int64_t r1 = ceil_to_int(fy - s * static_cast<float>(box->y_min)) + iy;

    // Only the part of the glyph's box inside the label's box can be painted.
    const std::int64_t x0 = std::max<std::int64_t>(c0, rect.left);
    const std::int64_t x1 = std::min<std::int64_t>(c1, std::min(rect.right, image.width));
    const std::int64_t y0 = std::max<std::int64_t>(r0, rect.top);
    const std::int64_t y1 = std::min<std::int64_t>(r1, std::min(rect.bottom, image.height));
    // A glyph wholly outside the label rectangle or past the image's right or bottom edge is
    // skipped.
    if (x0 >= x1 || y0 >= y1) return;

    const auto width = static_cast<std::uint32_t>(x1 - x0);
    const auto height = static_cast<std::uint32_t>(y1 - y0);
    // The origin is passed relative to the clipped block's top-left corner; with pen x 1000.25 and
    // x0 1001 the block sees x = -0.75.
    const GlyphCoverage coverage =
        font.rasterize(glyph, s, static_cast<double>(ix - x0) + fx, static_cast<double>(iy - y0) + fy, width, height);
    // A coverage of any other size, including a failed rasterisation, is skipped rather than
    // indexed.
    if (coverage.width != width || coverage.height != height) return;
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto py = static_cast<std::uint32_t>(y0 + y);
        for (std::uint32_t x = 0; x < width; ++x) {
            // Painting is all or nothing per pixel: a coverage at or above the threshold sets all
            // three channels to the level, and anything less leaves the pixel untouched.
            if (std::fabs(coverage.at(x, y)) < kCoverageThreshold) continue;
            const auto px = static_cast<std::uint32_t>(x0 + x);
            if (is_protected_pixel(protected_list, px, py)) continue;
            std::uint8_t* p = image.at(px, py);
            p[0] = p[1] = p[2] = level;
        }
    }
}

}  // namespace

float label_scale(const LabelFont& font, double size) {
    // For example ascender 1900 and descender -500 at size 24 give 24 / 2400 = 0.01 pixels per
    // unit; from_bytes refuses a face whose difference is not positive, so the divisor is above
    // zero for any loaded font.
    return static_cast<float>(size) / (static_cast<float>(font.ascender()) - static_cast<float>(font.descender()));
}

double text_width(const LabelFont& font, std::string_view text, double size) {
    const std::vector<LabelChar> chars = label_chars(font, text);
    return measure(font, chars, label_scale(font, size));
}

FittedLabel fit_label(const LabelFont& font, std::string_view label, std::uint32_t box_width,
                      std::uint32_t box_height) {
    // The box width minus kLabelSideRoom, never below one pixel: a 4-pixel-wide box still gets a
    // room of 1.
    const double room = std::max(static_cast<double>(box_width) - kLabelSideRoom, 1.0);
    // The box height times 0.72, clamped to 8 through 240; a 20-pixel-high box starts at 14.4.
    double size = std::max(std::min(static_cast<double>(box_height) * kLabelHeightFactor, kLargestLabelSize),
                           kSmallestLabelSize);
    const std::vector<LabelChar> chars = label_chars(font, label);

    double w = measure(font, chars, label_scale(font, size));
    // One proportional shrink, no lower than 8: width grows linearly with size apart from per-term
    // float rounding, so w 150 at 14.4 with room 100 gives 9.6.
    if (w > room) size = std::max(room * size / w, kSmallestLabelSize);
    // Measured again because the shrunk size's rounded sums decide the fit, not the proportion.
    w = measure(font, chars, label_scale(font, size));
    if (w <= room) return {std::string(label), size};

    // Cut from the end at size 8. The width of a prefix followed by the
    // ellipsis is the prefix's running sum plus the ellipsis's share, the same
    // sums in the same order as measuring the candidate text afresh, so each
    // candidate costs one step instead of a pass over the whole text.
    const float s = label_scale(font, kSmallestLabelSize);
    const std::uint32_t ellipsis = font.glyph_index(U'\u2026');
    // prefix[i] is the width of the first i characters at size 8, with prefix[0] = 0.
    std::vector<double> prefix(chars.size() + 1, 0.0);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        prefix[i + 1] = add_char(font, prefix[i], s, i == 0 ? nullptr : &chars[i - 1].glyph, chars[i].glyph);
    }
    std::size_t end = chars.size();  // in characters
    // end counts the characters kept; it can drop to 1, and that last single character is kept
    // without being tested.
    while (end >= 2) {
        // The kerning between the last kept character and the ellipsis is counted, as a fresh
        // measure of the shortened text would count it.
        const double candidate = add_char(font, prefix[end], s, &chars[end - 1].glyph, ellipsis);
        if (candidate <= room) break;
        --end;
    }
    // Reached when the whole text plus an ellipsis fits, or when the text has fewer than two
    // characters; the label is then returned whole at size 8.
    if (end == chars.size()) return {std::string(label), kSmallestLabelSize};
    // chars[end].start is the byte offset of the first dropped character, so the cut falls on a
    // sequence boundary; end is below chars.size() here, so the index is valid.
    std::string text(label.substr(0, chars[end].start));
    text += kEllipsis;
    return {std::move(text), kSmallestLabelSize};
}

void draw_label(RgbPixmap& image, const BurnRect& rect, const std::optional<std::string>& label, Fill fill,
                const LabelFont* font, std::span<const BurnRect> protected_list) {
    if (!label || label->empty() || font == nullptr || rect.empty()) return;
    // draw_glyph reaches pixels through image.at using only the width and height, so a buffer of
    // any other size is not drawn into.
    if (image.pixels.size() != image.byte_size()) return;
    const FittedLabel fitted = fit_label(*font, *label, rect.width(), rect.height());
    const float s = label_scale(*font, fitted.size);
    // The fitted text is decoded again, so glyph positions come from the same sums that fit_label
    // compared with the room.
    const std::vector<LabelChar> chars = label_chars(*font, fitted.text);
    const double w = measure(*font, chars, s);

    // The measured width is centred between the rectangle's left and right edges: left 10, right
    // 110 and w 60 start the pen at 30.
    double pen = (static_cast<double>(rect.left) + static_cast<double>(rect.right)) * 0.5 - w * 0.5;
    // The descender is negative, so this is the ascender's height minus the descender's depth; at
    // scale 0.01 with 1900 and -500 it is 19 - 5 = 14.
    const double extent = static_cast<double>(s * static_cast<float>(font->ascender())) +
                          static_cast<double>(s * static_cast<float>(font->descender()));
    // The baseline sits half the extent below the centre, which centres the ascender-to-descender
    // span: top 0 and bottom 40 put it at 27, the ascender line at 8 and the descender line at 32.
    const auto baseline =
        static_cast<float>((static_cast<double>(rect.top) + static_cast<double>(rect.bottom)) * 0.5 + extent * 0.5);
    // Black text (0) on white bars, white text (255) on every other fill.
    const std::uint8_t level = fill == Fill::White ? 0 : 255;

    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::uint32_t g = chars[i].glyph;
        // The pen takes the kerning before a glyph and its advance after it, the same terms
        // add_char sums, so it moves by exactly w in all.
        if (i > 0) pen += static_cast<double>(s * static_cast<float>(font->kerning(chars[i - 1].glyph, g)));
        draw_glyph(image, rect, *font, g, s, static_cast<float>(pen), baseline, level, protected_list);
        pen += static_cast<double>(s * static_cast<float>(font->advance(g)));
    }
}

}  // namespace murkline
