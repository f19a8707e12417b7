#include "stages/refinement/word_gaps.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/numeric.hpp"
#include "stages/ink.hpp"
#include "stages/recognition/char_boxes.hpp"
#include "stages/recognition/line_crop.hpp"
#include "stages/recognition/recognition.hpp"

namespace inkscan {

using murkline::saturating_cast;

namespace {

struct Gap {
    std::int32_t left, right;  // the facing edges of the two words
    float middle;
};

// The gaps of background between neighbouring words, in the polygon's
// whole-pixel coordinates.
std::vector<Gap> word_gaps(std::span<const WordBox> words) {
    std::vector<Gap> gaps;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto left = saturating_cast<std::int32_t>(bounding_rect(words[i - 1]).right);
        const auto right = saturating_cast<std::int32_t>(bounding_rect(words[i]).left);
        if (right > left) gaps.push_back({left, right, (static_cast<float>(left) + static_cast<float>(right)) / 2});
    }
    return gaps;
}

}  // namespace

void mark_word_gaps(RecognizedLine& chars, std::span<const WordBox> words) {
    if (chars.empty() || words.size() < 2) return;
    const auto gaps = word_gaps(words);
    if (gaps.empty()) return;
    const auto polygon = build_line_polygon(words);
    const PixelRect bounds = polygon_bounds(polygon);
    auto slice = [&](std::int32_t x0, std::int32_t x1) {
        return polygon_slice_rect(polygon, std::clamp(x0, bounds.left, bounds.right),
                                  std::clamp(x1, bounds.left, bounds.right));
    };

    RecognizedLine out;
    out.reserve(chars.size() + gaps.size());
    std::size_t g = 0;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t last_glyph = none;  // index in `out` of the last character that is not a space
    for (const RecognizedChar& c : chars) {
        const bool space = c.ch == U' ';
        if (!space) {
            // Gaps passed between the last character and this one.
            bool passed = false;
            Gap gap{};
            while (g < gaps.size() && gaps[g].middle <= static_cast<float>(c.rect.left)) {
                if (last_glyph != none && static_cast<float>(out[last_glyph].rect.left) < gaps[g].middle) {
                    if (!passed) gap = gaps[g];
                    passed = true;
                }
                ++g;
            }
            if (passed) {
                RecognizedChar& before = out[last_glyph];
                if (before.rect.left < gap.left && before.rect.right > gap.left) {
                    before.rect = slice(before.rect.left, gap.left);
                }
                const std::int32_t end = std::max(gap.left, std::min(gap.right, c.rect.left));
                const PixelRect gap_rect = slice(gap.left, end);
                if (last_glyph + 1 < out.size()) {
                    out[last_glyph + 1].rect = gap_rect;  // the space read there spans the gap
                } else {
                    out.push_back({U' ', gap_rect});
                }
            }
            last_glyph = out.size();
        }
        out.push_back(c);
    }
    chars = std::move(out);
}

namespace {

struct Run {
    std::int32_t begin = 0, end = 0;
};

// The background of some columns and how far a pixel must differ from it
// to be ink.
struct Background {
    float grey = 0;
    float ink_contrast = inkscan::ink_contrast;
};

// The background of columns [x0, x1): the median grey of their top and
// bottom rows, which lie in the margin the detected boxes leave around the
// ink. Ink must stand out from it by ink_contrast, and on a noisy
// background (a recompressed screenshot's ringing around its glyphs) by
// min_ink_over_noise times the background's own spread, its median
// distance from that grey.
Background background_of(const Tensor& image, std::int32_t x0, std::int32_t x1, std::int32_t top,
                         std::int32_t bottom) {
    const std::int64_t width = image.shape[2];
    const float* plane = image.data.data();
    std::vector<float> edge;
    edge.reserve(2 * static_cast<std::size_t>(x1 - x0));
    for (std::int32_t x = x0; x < x1; ++x) {
        edge.push_back(plane[top * width + x]);
        edge.push_back(plane[(bottom - 1) * width + x]);
    }
    Background background;
    background.grey = median_in_place(edge);
    for (float& value : edge) value = std::fabs(value - background.grey);
    background.ink_contrast = std::max(ink_contrast, min_ink_over_noise * median_in_place(edge));
    return background;
}

// Whether column x holds ink over rows [y0, y1).
bool column_has_ink(const Tensor& image, const Background& background, std::int32_t x, std::int32_t y0,
                    std::int32_t y1) {
    const std::int64_t width = image.shape[2];
    const float* plane = image.data.data();
    for (std::int32_t y = y0; y < y1; ++y) {
        if (std::fabs(plane[y * width + x] - background.grey) >= background.ink_contrast) return true;
    }
    return false;
}

// The widest run of columns in [x0, x1) without ink over rows [y0, y1) that
// has ink on both sides within the range; the first of equally wide runs.
// Empty (begin == end) when there is none.
Run widest_blank_run(const Tensor& image, const Background& background, std::int32_t x0, std::int32_t x1,
                     std::int32_t y0, std::int32_t y1) {
    std::vector<bool> ink(static_cast<std::size_t>(std::max(0, x1 - x0)));
    for (std::size_t i = 0; i < ink.size(); ++i) {
        ink[i] = column_has_ink(image, background, x0 + static_cast<std::int32_t>(i), y0, y1);
    }
    const auto blank = widest_inner_blank(ink, 0, ink.size());
    if (!blank) return {};
    const std::int32_t begin = x0 + static_cast<std::int32_t>(blank->begin);
    return {begin, begin + static_cast<std::int32_t>(blank->length)};
}

}  // namespace

void fit_spaces_to_ink(RecognizedLine& chars, const Tensor& image) {
    if (image.shape.size() != 3 || !image.consistent() || image.shape[0] < 1) return;
    const std::int32_t height = image.shape[1], width = image.shape[2];
    if (height <= 0 || width <= 0) return;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].ch != U' ' || i == 0) continue;
        std::size_t j = i;
        while (j < chars.size() && chars[j].ch == U' ') ++j;
        if (j == chars.size()) break;
        RecognizedChar& before = chars[i - 1];
        RecognizedChar& after = chars[j];
        if (before.ch == U' ') continue;
        const std::int32_t top = std::clamp(std::min(before.rect.top, after.rect.top), 0, height);
        const std::int32_t bottom = std::clamp(std::max(before.rect.bottom, after.rect.bottom), 0, height);
        const std::int32_t band = (bottom - top) / 4;
        const std::int32_t x0 = std::clamp(before.rect.left, 0, width);
        const std::int32_t x1 = std::clamp(after.rect.right, 0, width);
        if (x0 >= x1 || top + band >= bottom - band) {
            i = j;
            continue;
        }
        const Background background = background_of(image, x0, x1, top, bottom);
        Run run = widest_blank_run(image, background, x0, x1, top + band, bottom - band);
        if (run.begin == run.end) run.begin = run.end = std::clamp(chars[i].rect.left, x0, x1);
        if (before.rect.left < run.begin) before.rect.right = run.begin;
        if (run.end < after.rect.right) after.rect.left = run.end;
        for (std::size_t k = i; k < j; ++k) {
            chars[k].rect.left = run.begin;
            chars[k].rect.right = run.end;
        }
        i = j;
    }
}

namespace {

// How far the ink of `c` runs on past its box edge in direction `step`
// (-1 left, +1 right): the last ink column before two blank ones, at most
// the box's own width away.
std::int32_t ink_edge(const RecognizedChar& c, const Tensor& image, int step) {
    const std::int32_t height = image.shape[1], width = image.shape[2];
    const std::int32_t top = std::clamp(c.rect.top, 0, height);
    const std::int32_t bottom = std::clamp(c.rect.bottom, 0, height);
    const std::int32_t left = std::clamp(c.rect.left, 0, width);
    const std::int32_t right = std::clamp(c.rect.right, 0, width);
    const std::int32_t band = (bottom - top) / 4;
    const std::int32_t edge = step < 0 ? c.rect.left : c.rect.right;
    if (left >= right || top + band >= bottom - band) return edge;
    const Background background = background_of(image, left, right, top, bottom);
    std::int32_t reached = edge;
    int blank = 0;
    // Columns outside the box: left of it from left - 1, right of it from right.
    for (std::int32_t x = step < 0 ? left - 1 : right; x >= 0 && x < width && std::abs(x - edge) <= right - left;
         x += step) {
        if (column_has_ink(image, background, x, top + band, bottom - band)) {
            reached = step < 0 ? x : x + 1;
            blank = 0;
        } else if (++blank == 2) {
            break;
        }
    }
    return reached;
}

}  // namespace

void reach_line_ends_to_ink(RecognizedLine& chars, const Tensor& image) {
    if (image.shape.size() != 3 || !image.consistent() || image.shape[0] < 1) return;
    if (image.shape[1] <= 0 || image.shape[2] <= 0) return;
    auto glyph = [](const RecognizedChar& c) { return c.ch != U' '; };
    const auto first = std::find_if(chars.begin(), chars.end(), glyph);
    if (first == chars.end()) return;
    const auto last = std::find_if(chars.rbegin(), chars.rend(), glyph);
    first->rect.left = std::min(first->rect.left, ink_edge(*first, image, -1));
    last->rect.right = std::max(last->rect.right, ink_edge(*last, image, +1));
}

}  // namespace inkscan
