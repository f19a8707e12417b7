/*
 * Gives each decoded CTC step a character and a box in image pixels. line_chars builds one
 * LineContext per line: the polygon's bounds, x_scale from line-image columns to image pixels, and
 * step_width as line-image columns per output time step. char_boxes_from_steps spans each
 * character from its own time step to the next step's, or to the line image's right edge for the
 * last step. It then maps that span to pixels from the polygon's left. polygon_slice_rect supplies
 * the vertical extent. The saturating helpers keep large offsets and products from wrapping.
 */
#include "stages/recognition/char_boxes.hpp"

#include <algorithm>
#include <limits>

#include "common/fatal_error.hpp"
#include "common/numeric.hpp"

namespace inkscan {

using murkline::saturating_cast;
using murkline::saturating_round;

namespace {

// Adds in 64 bits and clamps, so a sum past the int32 range sticks at the limit instead of
// wrapping.
std::int32_t add_saturating(std::int32_t a, std::int32_t b) {
    const auto sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The product is clamped at the uint32 maximum; for example, 70000 * 70000 gives 4294967295.
std::uint32_t mul_saturating(std::uint32_t a, std::uint32_t b) {
    const auto product = static_cast<std::uint64_t>(a) * b;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(product, std::numeric_limits<std::uint32_t>::max()));
}

struct EdgeEnd {
    std::int32_t x, y;
};

}  // namespace

// Starts from the first point, so an all-negative polygon keeps negative bounds instead of being
// pulled toward 0.
PixelRect polygon_bounds(std::span<const IPoint> polygon) {
    if (polygon.empty()) return {};
    PixelRect r{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
    for (const auto& p : polygon) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

std::optional<RecognizedLine> line_chars(std::u32string_view alphabet, const DecodedLine& decoded) {
    LineContext context;
    context.line = &decoded.line;
    context.steps = decoded.steps;
    context.alphabet = alphabet;
    context.line_rect = polygon_bounds(decoded.line.polygon);
    // Subtracting in 64 bits keeps right - left from overflowing int32.
    const auto span = static_cast<std::int64_t>(context.line_rect.right) - context.line_rect.left;
    // For example, a polygon 300 pixels wide with a target_width of 600 gives an x_scale of 0.5.
    context.x_scale = static_cast<float>(span) / static_cast<float>(decoded.line.target_width);
    // For example, an input_width of 600 over 150 time steps gives 4 columns per step, rounded to
    // a whole number.
    context.step_width = saturating_round<std::uint32_t>(static_cast<float>(decoded.input_width) /
                                                         static_cast<float>(decoded.step_count));

    RecognizedLine chars;
    for (std::size_t k = 0; k < decoded.steps.size(); ++k) {
        const auto& step = decoded.steps[k];
        if (auto ch = char_boxes_from_steps(context, k, step.class_index, step.position)) chars.push_back(*ch);
    }
    // No step gave a character, so nothing is returned, keeping every RecognizedLine non-empty.
    if (chars.empty()) return std::nullopt;
    return chars;
}

std::optional<RecognizedChar> char_boxes_from_steps(const LineContext& context, std::size_t k,
                                                    std::uint32_t class_index, std::uint32_t position) {
    // For example, a step at time step 10 with a step_width of 4 starts at column 40.
    const std::uint32_t start_column = mul_saturating(position, context.step_width);
    // The last step reaches the line image's right edge, target_width columns.
    const std::uint32_t end_column = k + 1 < context.steps.size()
                                         ? mul_saturating(context.steps[k + 1].position, context.step_width)
                                         : context.line->target_width;
    const auto left = context.line_rect.left;
    // With a left of 100, an x_scale of 0.5 and a start column of 40, x0 is 100 + 20 = 120.
    const std::int32_t x0 =
        add_saturating(left, saturating_cast<std::int32_t>(static_cast<float>(start_column) * context.x_scale));
    const std::int32_t x1 =
        add_saturating(left, saturating_cast<std::int32_t>(static_cast<float>(end_column) * context.x_scale));
    // Checked before the class test, so a step starting at or past the polygon's right side is
    // dropped rather than treated as fatal.
    if (x0 >= context.line_rect.right) return std::nullopt;
    // A blank class, or one past the alphabet, stops the program through fatal_error instead of
    // yielding no character.
    if (class_index == 0 || class_index > context.alphabet.size()) {
        murkline::fatal_error("inkscan: decoded class has no character in the alphabet");
    }
    // A runner-up class outside 1 to alphabet size counts as none: character 0 with a gap of 0.
    const std::uint32_t runner_up = k < context.steps.size() ? context.steps[k].runner_up_class : 0;
    const bool has_runner_up = runner_up >= 1 && runner_up <= context.alphabet.size();
    return RecognizedChar{context.alphabet[class_index - 1], polygon_slice_rect(context.line->polygon, x0, x1),
                          has_runner_up ? context.alphabet[runner_up - 1] : 0,
                          has_runner_up ? context.steps[k].runner_up_gap : 0.0f};
}

// Clips each polygon edge to the columns [x0, x1] and joins the boxes of the clipped pieces.
PixelRect polygon_slice_rect(std::span<const IPoint> polygon, std::int32_t x0, std::int32_t x1) {
    std::optional<PixelRect> result;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        EdgeEnd a{polygon[i].x, polygon[i].y};
        EdgeEnd b{polygon[(i + 1) % n].x, polygon[(i + 1) % n].y};
        // Orders the ends by x, so a.x <= b.x for both the overlap test and the clipping below.
        if (b.x < a.x) std::swap(a, b);
        // Only edges lying wholly left of x0 or wholly right of x1 are skipped; an edge that
        // touches either bound counts.
        if ((a.x < x0 && b.x < x0) || (a.x > x1 && b.x > x1)) continue;

        const bool vertical = a.x == b.x;
        // A vertical edge gets slope 0 and is never clipped, so its whole height joins the box.
        const float slope = vertical ? 0.0f
                                     : (static_cast<float>(b.y) - static_cast<float>(a.y)) /
                                           (static_cast<float>(b.x) - static_cast<float>(a.x));
        const float intercept = static_cast<float>(a.y) - slope * static_cast<float>(a.x);
        auto y_at = [&](std::int32_t x) { return saturating_round<std::int32_t>(slope * static_cast<float>(x) + intercept); };

        EdgeEnd l = a, r = b;
        // For example, the edge (0,10)-(100,20) with x0 = 50 starts its piece at (50,15).
        if (!vertical && x0 >= a.x && x0 <= b.x) l = {x0, y_at(x0)};
        if (!vertical && x1 >= a.x && x1 <= b.x) r = {x1, y_at(x1)};

        const PixelRect piece{std::min(l.x, r.x), std::min(l.y, r.y), std::max(l.x, r.x), std::max(l.y, r.y)};
        if (!result) {
            result = piece;
        } else {
            result->left = std::min(result->left, piece.left);
            result->top = std::min(result->top, piece.top);
            result->right = std::max(result->right, piece.right);
            result->bottom = std::max(result->bottom, piece.bottom);
        }
    }
    // Reached when no edge comes within [x0, x1], which includes an empty polygon.
    if (!result) murkline::fatal_error("inkscan: invalid X coords");
    return *result;
}

}  // namespace inkscan
