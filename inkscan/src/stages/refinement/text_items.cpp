#include "stages/refinement/text_items.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "stages/unicode_props.hpp"
#include "stages/utf8.hpp"

namespace inkscan {

namespace {

struct Positioned {
    char32_t ch;
    murkline::BoxF box;
    char32_t runner_up;
    float runner_up_gap;
};

double diff(std::int32_t a, std::int32_t b) { return static_cast<double>(static_cast<std::int64_t>(a) - b); }

// Letters, digits and the plus sign: glyphs that fill their cell.
bool is_full_width_glyph(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'+';
}

// The narrowest gap, as a share of the median character width, in which a
// space stays. Between two glyphs that fill their cells the ink nearly
// touches inside a word, so half a character of blank is a word gap even in
// a proportional font, whose spaces are narrow; next to punctuation, whose
// thin glyphs sit in wide cells of a fixed-width font, a gap needs more
// before it counts.
double space_share(char32_t before, char32_t after) {
    return is_full_width_glyph(before) && is_full_width_glyph(after) ? 0.5 : 0.6;
}

}  // namespace

std::optional<murkline::OcrLine> to_ocr_line(const RecognizedLine& line, double scale, bool upscaled) {
    if (line.empty()) return std::nullopt;
    std::vector<Positioned> chars;
    chars.reserve(line.size());
    for (const auto& rc : line) {
        const auto& r = rc.rect;
        chars.push_back({rc.ch,
                         {r.left / scale, r.top / scale, diff(r.right, r.left) / scale, diff(r.bottom, r.top) / scale},
                         rc.runner_up, rc.runner_up_gap});
    }

    std::vector<double> widths;
    for (const auto& c : chars) {
        if (!is_white_space(c.ch) && c.box.w > 0) widths.push_back(c.box.w);
    }
    std::vector<bool> keep(chars.size(), true);
    if (!widths.empty()) {
        std::sort(widths.begin(), widths.end());
        const double median = widths[widths.size() / 2];
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars[i].ch != U' ') continue;
            std::size_t p = i, n = i + 1;
            while (p > 0 && chars[p - 1].ch == U' ') --p;
            while (n < chars.size() && chars[n].ch == U' ') ++n;
            if (p == 0 || n == chars.size()) continue;
            const auto& prev = chars[p - 1].box;
            const auto& next = chars[n].box;
            if (next.x - (prev.x + prev.w) < space_share(chars[p - 1].ch, chars[n].ch) * median) keep[i] = false;
        }
    }

    murkline::OcrLine out;
    bool all_space = true;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!keep[i]) continue;
        const std::size_t start = out.text.size();
        append_utf8(out.text, chars[i].ch);
        if (chars[i].runner_up != 0) {
            murkline::OcrAlternative alternative{start, out.text.size(), {}, chars[i].runner_up_gap};
            append_utf8(alternative.text, chars[i].runner_up);
            out.alternatives.push_back(std::move(alternative));
        }
        out.byte_boxes.resize(out.text.size(), chars[i].box);
        if (!is_white_space(chars[i].ch)) all_space = false;
    }
    if (out.text.empty() || all_space) return std::nullopt;

    std::int32_t left = line[0].rect.left, top = line[0].rect.top;
    std::int32_t right = line[0].rect.right, bottom = line[0].rect.bottom;
    for (const auto& rc : line) {
        left = std::min(left, rc.rect.left);
        top = std::min(top, rc.rect.top);
        right = std::max(right, rc.rect.right);
        bottom = std::max(bottom, rc.rect.bottom);
    }
    out.x = left / scale;
    out.y = top / scale;
    out.w = diff(right, left) / scale;
    out.h = diff(bottom, top) / scale;
    out.upscaled = upscaled;
    return out;
}

}  // namespace inkscan
