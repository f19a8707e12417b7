/*
 * Finds thin vertical table rules in a grey image and splits the upright words of a line where
 * such a rule crosses them. rule_columns marks the columns of a rectangle whose every row stands
 * out from the rectangle's median grey. It keeps runs of those columns that are narrow, away from
 * the rectangle's sides and flanked by ink, and reports each run's middle. split_words_at_rules
 * builds that rectangle from the line's words, widened above and below by the crop margin. It then
 * cuts each upright word around each rule inside it.
 */
#include "stages/refinement/table_rules.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "stages/ink.hpp"
#include "stages/recognition/line_crop.hpp"
#include "stages/recognition/recognition.hpp"

namespace inkscan {

namespace {

// The comparison is exact: only a word whose up vector is exactly (0, 1) or (0, -1) counts as
// upright and gets split.
bool is_upright(const WordBox& w) { return w.up_x == 0.0f && std::fabs(w.up_y) == 1.0f; }

// Every field of `like` but the horizontal centre and width carries over to the part.
WordBox upright_word(float left, float right, const WordBox& like) {
    WordBox w = like;
    w.centre_x = (left + right) / 2;
    w.width = right - left;
    return w;
}

}  // namespace

std::vector<std::int32_t> rule_columns(const Tensor& image, PixelRect rect) {
    std::vector<std::int32_t> rules;
    // Only the first channel is read: pixels are taken from the start of the data with a row
    // stride of `width`.
    if (image.shape.size() != 3 || !image.consistent() || image.shape[0] < 1) return rules;
    const std::int64_t height = image.shape[1], width = image.shape[2];
    const std::int64_t top = std::clamp<std::int64_t>(rect.top, 0, height);
    const std::int64_t bottom = std::clamp<std::int64_t>(rect.bottom, 0, height);
    const std::int64_t left = std::clamp<std::int64_t>(rect.left, 0, width);
    const std::int64_t right = std::clamp<std::int64_t>(rect.right, 0, width);
    // Three columns are the fewest that leave a column on either side of a one-column rule, as the
    // bounded test below requires.
    if (bottom - top < 2 || right - left < 3) return rules;

    const float* plane = image.data.data();
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>((bottom - top) * (right - left)));
    for (std::int64_t y = top; y < bottom; ++y) values.insert(values.end(), plane + y * width + left, plane + y * width + right);
    const float background = median_in_place(values);

    // Per column: whether every row stands out (a rule candidate) and
    // whether any row is ink.
    const auto columns = static_cast<std::size_t>(right - left);
    std::vector<char> full(columns), ink(columns);
    for (std::int64_t x = left; x < right; ++x) {
        bool all = true, any = false;
        for (std::int64_t y = top; y < bottom; ++y) {
            const float contrast = std::fabs(plane[y * width + x] - background);
            // A rule column must stand out by rule_contrast in every row, while a single row past
            // ink_contrast marks the column as holding ink.
            all = all && contrast >= rule_contrast;
            any = any || contrast >= ink_contrast;
        }
        full[static_cast<std::size_t>(x - left)] = all;
        ink[static_cast<std::size_t>(x - left)] = any;
    }
    for (std::size_t x = 0; x < columns;) {
        if (!full[x]) {
            ++x;
            continue;
        }
        std::size_t end = x;
        while (end < columns && full[end]) ++end;
        // Wide runs and runs touching either side of the rectangle are dropped; ink must lie
        // somewhere before and somewhere after the run.
        const bool thin = end - x <= static_cast<std::size_t>(max_rule_width);
        const bool bounded = x > 0 && end < columns;
        const bool ink_before = std::any_of(ink.begin(), ink.begin() + static_cast<std::ptrdiff_t>(x), [](char c) { return c != 0; });
        const bool ink_after = std::any_of(ink.begin() + static_cast<std::ptrdiff_t>(end), ink.end(), [](char c) { return c != 0; });
        if (thin && bounded && ink_before && ink_after) {
            // A run at offsets 10 to 12 with left at 40 reports column 40 + (10 + 13) / 2 = 51.
            rules.push_back(static_cast<std::int32_t>(left + static_cast<std::int64_t>((x + end) / 2)));
        }
        x = end;
    }
    return rules;
}

void split_words_at_rules(TextLine& line, const Tensor& image) {
    if (line.words.empty()) return;
    PixelRect rect = line_pixel_rect(line.words);
    // Widening the rectangle above and below the words gives it rows that a glyph's ink does not
    // reach but a rule does, so glyph strokes fail the every-row test.
    const std::int32_t margin = line_crop_margin(image, rect);
    // The sums go through double and saturate, so a rectangle near the int32 limits does not wrap.
    rect.top = murkline::saturating_cast<std::int32_t>(static_cast<double>(rect.top) - margin);
    rect.bottom = murkline::saturating_cast<std::int32_t>(static_cast<double>(rect.bottom) + margin);
    const auto rules = rule_columns(image, rect);
    if (rules.empty()) return;

    std::vector<WordBox> words;
    words.reserve(line.words.size() + rules.size());
    for (const WordBox& w : line.words) {
        if (!is_upright(w)) {
            words.push_back(w);
            continue;
        }
        float left = w.centre_x - w.width / 2;
        const float right = w.centre_x + w.width / 2;
        // Rules come left to right, so `left` only moves right; a rule within a pixel or two of
        // the part's edges, or already passed, is skipped. A word from 100 to 200 with a rule at
        // 150 becomes parts from 100 to 149 and from 152 to 200.
        for (std::int32_t x : rules) {
            const auto rx = static_cast<float>(x);
            if (rx - 1 <= left || rx + 2 >= right) continue;
            words.push_back(upright_word(left, rx - 1, w));
            left = rx + 2;
        }
        words.push_back(upright_word(left, right, w));
    }
    // Each word's parts take its place, so the line keeps its word order.
    line.words = std::move(words);
}

}  // namespace inkscan
