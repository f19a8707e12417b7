#include "stages/text_items.hpp"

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
};

double diff(std::int32_t a, std::int32_t b) { return static_cast<double>(static_cast<std::int64_t>(a) - b); }

bool is_word_char(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The narrowest gap, in median character widths, that keeps a space. A
// punctuation mark leaves a wide gap beside itself in monospace text (a
// narrow glyph in a full cell), where the network often reads a space that
// is not there (`xoxb -6858`, `C0 :9D`); between two letters or digits the
// gap is the glyphs' own spacing, and a real space in proportional text can
// be half a digit wide (`key ASIA...`).
double narrowest_space(char32_t before, char32_t after) {
    return is_word_char(before) && is_word_char(after) ? 0.4 : 0.6;
}

}  // namespace

std::optional<murkline::OcrLine> to_ocr_line(const RecognizedLine& line, double scale, bool upscaled) {
    if (line.empty()) return std::nullopt;
    std::vector<Positioned> chars;
    chars.reserve(line.size());
    for (const auto& rc : line) {
        const auto& r = rc.rect;
        chars.push_back({rc.ch, {r.left / scale, r.top / scale, diff(r.right, r.left) / scale,
                                 diff(r.bottom, r.top) / scale}});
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
            const double least = narrowest_space(chars[p - 1].ch, chars[n].ch);
            if (next.x - (prev.x + prev.w) < least * median) keep[i] = false;
        }
    }

    murkline::OcrLine out;
    bool all_space = true;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!keep[i]) continue;
        append_utf8(out.text, chars[i].ch);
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
