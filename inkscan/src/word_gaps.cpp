/*
 * Puts spaces into a recognised line at the gaps between its detected words. Gaps come from the
 * bounding rectangles of neighbouring words, in order. The characters are then walked once: when a
 * glyph starts past a gap's middle that lies after the previous glyph's start, that glyph is cut
 * at the gap's left edge. A space box over the gap then reuses the space read after that glyph, or
 * a new space is added.
 */
#include "word_gaps.hpp"

#include <algorithm>
#include <vector>

#include "char_boxes.hpp"
#include "common/numeric.hpp"
#include "recognition.hpp"

namespace inkscan {

using murkline::saturating_cast;

namespace {

struct Gap {
    std::int32_t left, right;  // the facing edges of the two words
    // The midpoint of left and right decides on which side of the gap a character's left edge
    // lies.
    float middle;
};

// The gaps of background between neighbouring words, in the polygon's
// whole-pixel coordinates.
std::vector<Gap> word_gaps(std::span<const WordBox> words) {
    std::vector<Gap> gaps;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto left = saturating_cast<std::int32_t>(bounding_rect(words[i - 1]).right);
        const auto right = saturating_cast<std::int32_t>(bounding_rect(words[i]).left);
        // Words that touch or overlap leave no gap.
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
            // Several gaps can pass between two glyphs; only the first one that lies after the
            // last glyph's start is used, and the rest are consumed.
            while (g < gaps.size() && gaps[g].middle <= static_cast<float>(c.rect.left)) {
                if (last_glyph != none && static_cast<float>(out[last_glyph].rect.left) < gaps[g].middle) {
                    if (!passed) gap = gaps[g];
                    passed = true;
                }
                ++g;
            }
            if (passed) {
                RecognizedChar& before = out[last_glyph];
                // The glyph is trimmed only when it straddles the gap's left edge.
                if (before.rect.left < gap.left && before.rect.right > gap.left) {
                    before.rect = slice(before.rect.left, gap.left);
                }
                // The space ends at the gap's right edge or at the next glyph's start, whichever
                // comes first, but never before the gap's left edge: a gap from 100 to 130 with
                // the next glyph at 120 gives a space from 100 to 120.
                const std::int32_t end = std::max(gap.left, std::min(gap.right, c.rect.left));
                const PixelRect gap_rect = slice(gap.left, end);
                // Entries after last_glyph are all spaces, so this reuses the first one and leaves
                // any others unchanged.
                if (last_glyph + 1 < out.size()) {
                    out[last_glyph + 1].rect = gap_rect;  // the space read there spans the gap
                } else {
                    out.push_back({U' ', gap_rect});
                }
            }
            // The index is taken before the push, so it points at this character.
            last_glyph = out.size();
        }
        out.push_back(c);
    }
    chars = std::move(out);
}

}  // namespace inkscan
