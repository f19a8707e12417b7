#include "stages/refinement/ink_word_gaps.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "stages/ink.hpp"
#include "stages/recognition/char_boxes.hpp"
#include "stages/recognition/line_crop.hpp"

namespace inkscan {

namespace {

// Columns of the line image with the line's own ink, and the rows that ink
// spans.
struct ColumnInk {
    std::vector<bool> ink;
    std::size_t top = 0, bottom = 0;  // rows [top, bottom) holding ink; empty when none does
};

// The rows of `image` that column `x` of the line's polygon covers, inside
// the band, one row in from each edge, where the resized image blends the
// polygon's pixels with the fill around it.
struct RowSpan {
    std::size_t begin = 0, end = 0;
};

RowSpan polygon_rows(const LineImageView& image, const PreparedLine& line, const PixelRect& bounds, std::size_t x) {
    const double width = static_cast<double>(bounds.right) - bounds.left;
    const double own = static_cast<double>(bounds.bottom) - bounds.top;
    const double margin = std::max(0, line.crop_margin);
    if (!(width > 0) || !(own > 0) || line.target_width == 0) return {};
    const double page_x = bounds.left + (static_cast<double>(x) + 0.5) * width / line.target_width;
    // Both edges of the pixel inside the polygon's columns, where every
    // column meets its outline.
    const auto left = static_cast<std::int32_t>(
        std::clamp(page_x, static_cast<double>(bounds.left), static_cast<double>(bounds.right) - 1.0));
    // The rows the polygon covers at both edges of the pixel: where its
    // outline steps up or down, the column at the step belongs to the lower
    // part.
    const PixelRect at_left = polygon_slice_rect(line.polygon, left, left);
    const PixelRect at_right = polygon_slice_rect(line.polygon, left + 1, left + 1);
    const PixelRect slice{0, std::max(at_left.top, at_right.top), 0, std::min(at_left.bottom, at_right.bottom)};
    const double rows_per_pixel = static_cast<double>(image.rows) / (own + 2 * margin);
    const double first = std::ceil((slice.top - bounds.top + margin) * rows_per_pixel) + 1;
    const double last = std::floor((slice.bottom - bounds.top + margin) * rows_per_pixel) - 1;
    RowSpan span;
    span.begin = static_cast<std::size_t>(std::clamp(first, double(image.band_top), double(image.band_bottom)));
    span.end = static_cast<std::size_t>(std::clamp(last, double(span.begin), double(image.band_bottom)));
    return span;
}

ColumnInk column_ink(const LineImageView& image, const PreparedLine& line) {
    const float background = image.background();
    const PixelRect bounds = polygon_bounds(line.polygon);
    ColumnInk out;
    out.ink.assign(image.columns, false);
    std::size_t top = image.band_bottom, bottom = image.band_top;
    for (std::size_t x = 0; x < image.columns; ++x) {
        const RowSpan rows = polygon_rows(image, line, bounds, x);
        for (std::size_t y = rows.begin; y < rows.end; ++y) {
            if (std::fabs(image.at(y, x) - background) < ink_contrast) continue;
            out.ink[x] = true;
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    out.top = top;
    out.bottom = std::max(top, bottom);
    return out;
}

// The runs of inked columns, each as its first and one-past-last column.
struct InkRun {
    std::size_t begin = 0, end = 0;
    double centre() const { return (static_cast<double>(begin) + static_cast<double>(end)) / 2.0; }
};

std::vector<InkRun> ink_runs(const std::vector<bool>& ink) {
    std::vector<InkRun> runs;
    for (std::size_t x = 0; x < ink.size(); ++x) {
        if (!ink[x]) continue;
        if (!runs.empty() && runs.back().end == x) {
            runs.back().end = x + 1;
        } else {
            runs.push_back({x, x + 1});
        }
    }
    return runs;
}

// The line's glyph advance in columns and whether its glyphs sit in cells of
// that advance. Measured from the centres of its ink runs, which for a
// fixed-width font are its cells' centres; a line with too few runs to
// measure gets the advance most fonts have for its ink height.
struct Advance {
    double columns = 0;
    bool fixed = false;
};

Advance line_advance(const std::vector<InkRun>& runs, double ink_height_columns) {
    Advance advance{fallback_advance_in_ink_heights * ink_height_columns, false};
    if (runs.size() < monospace_min_pairs + 1) return advance;
    std::vector<double> distances;
    distances.reserve(runs.size() - 1);
    for (std::size_t i = 1; i < runs.size(); ++i) distances.push_back(runs[i].centre() - runs[i - 1].centre());
    // Word gaps and merged glyphs give distances of several advances; the
    // distances near the median are those of neighbouring cells.
    const double rough = median_in_place(distances);
    std::vector<double> near;
    for (const double d : distances) {
        if (d >= 0.5 * rough && d <= 1.5 * rough) near.push_back(d);
    }
    if (near.empty() || !(rough > 0)) return advance;
    advance.columns = median_in_place(near);
    std::size_t on_grid = 0;
    for (const double d : distances) {
        const double cells = d / advance.columns;
        if (cells >= 0.5 && std::fabs(cells - std::round(cells)) <= monospace_grid_tolerance) ++on_grid;
    }
    advance.fixed = static_cast<double>(on_grid) >= monospace_fit_share * static_cast<double>(distances.size());
    return advance;
}

// Whether the glyphs on either side of `gap` sit in neighbouring cells of a
// fixed-width line: their ink runs' centres one advance apart.
bool in_neighbouring_cells(const std::vector<InkRun>& runs, const BlankRun& gap, const Advance& advance) {
    const auto after = std::lower_bound(runs.begin(), runs.end(), gap.begin + gap.length,
                                        [](const InkRun& r, std::size_t x) { return r.begin < x; });
    if (after == runs.begin() || after == runs.end()) return false;
    const double cells = (after->centre() - std::prev(after)->centre()) / advance.columns;
    return std::fabs(cells - 1.0) <= monospace_grid_tolerance;
}

}  // namespace

std::vector<DecodedStep> insert_ink_word_gaps(std::span<const DecodedStep> steps, const ScoreView& scores,
                                              const LineImageView& image, const PreparedLine& line,
                                              std::uint32_t step_width, std::u32string_view alphabet,
                                              bool monospace_cells) {
    const auto space = class_of(U' ', alphabet);
    if (steps.size() < 2 || !space || step_width == 0 || !image.has_band() || line.polygon.empty()) {
        return {steps.begin(), steps.end()};
    }
    const std::uint32_t space_class = *space;

    const ColumnInk ink = column_ink(image, line);
    if (ink.bottom <= ink.top) return {steps.begin(), steps.end()};
    // Line-image columns and rows are of different sizes in the page: the
    // line is stretched to its target width and to the model's height.
    const PixelRect bounds = polygon_bounds(line.polygon);
    const double width = static_cast<double>(bounds.right) - bounds.left;
    const double height = static_cast<double>(bounds.bottom) - bounds.top + 2.0 * std::max(0, line.crop_margin);
    if (!(width > 0) || !(height > 0)) return {steps.begin(), steps.end()};
    const double columns_per_row = (line.target_width / width) / (static_cast<double>(image.rows) / height);
    const double ink_height_columns = static_cast<double>(ink.bottom - ink.top) * columns_per_row;
    const std::vector<InkRun> runs = ink_runs(ink.ink);
    Advance advance = line_advance(runs, ink_height_columns);
    if (!monospace_cells) advance.fixed = false;
    const double min_gap = min_word_gap_in_advances * advance.columns;

    auto joinable = [&](const DecodedStep& s) {
        const auto ch = char_of_class(s.class_index, alphabet);
        return ch && *ch != U' ' && *ch != U'_';
    };

    // The blank after each character before the next where a space may go
    // between them (none where their ink meets), and how many of those
    // neighbours were measured and how many nearly touch.
    std::vector<std::optional<BlankRun>> gaps(steps.size());
    std::size_t measured = 0, touching = 0;
    for (std::size_t k = 0; k + 1 < steps.size(); ++k) {
        if (!joinable(steps[k]) || !joinable(steps[k + 1])) continue;
        // Two characters on one step (copies of a glyph split from one run)
        // leave no step for a space between them.
        if (steps[k + 1].position <= steps[k].position) continue;
        const std::size_t from = std::min<std::size_t>(std::size_t{steps[k].position} * step_width, image.columns);
        const std::size_t to =
            std::min<std::size_t>((std::size_t{steps[k + 1].position} + 1) * step_width, image.columns);
        gaps[k] = widest_inner_blank(ink.ink, from, to);
        ++measured;
        const double blank = gaps[k] ? static_cast<double>(gaps[k]->length) : 0.0;
        if (blank <= proportional_touch_in_ink_heights * ink_height_columns) ++touching;
    }
    const bool glyphs_touch =
        !advance.fixed && measured >= proportional_min_pairs &&
        static_cast<double>(touching) >= proportional_touching_share * static_cast<double>(measured);
    const double min_proportional_gap = min_proportional_word_gap_in_ink_heights * ink_height_columns;

    // On a fixed-width line a space takes a whole cell: one the network read
    // between glyphs in neighbouring cells is the blank a narrow glyph
    // leaves of its own cell.
    std::vector<bool> dropped(steps.size(), false);
    auto column_of = [&](std::uint32_t position) {
        return std::min<std::size_t>(std::size_t{position} * step_width, image.columns);
    };
    for (std::size_t k = 0; advance.fixed && k + 2 < steps.size(); ++k) {
        if (!joinable(steps[k]) || steps[k + 1].class_index != space_class) continue;
        std::size_t j = k + 1;
        while (j < steps.size() && steps[j].class_index == space_class) ++j;
        if (j == steps.size() || !joinable(steps[j]) || steps[j].position <= steps[k].position) continue;
        const auto gap = widest_inner_blank(ink.ink, column_of(steps[k].position), column_of(steps[j].position + 1));
        if (gap && static_cast<double>(gap->length) < min_gap && in_neighbouring_cells(runs, *gap, advance)) {
            std::fill(dropped.begin() + static_cast<std::ptrdiff_t>(k + 1),
                      dropped.begin() + static_cast<std::ptrdiff_t>(j), true);
        }
        k = j - 1;
    }

    std::vector<DecodedStep> out;
    out.reserve(steps.size() * 2);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (!dropped[k]) out.push_back(steps[k]);
        if (!gaps[k]) continue;
        const BlankRun gap = *gaps[k];
        const auto length = static_cast<double>(gap.length);
        bool word_gap = length >= min_gap;
        if (!word_gap && glyphs_touch && length >= min_proportional_gap) {
            word_gap = best_class_score(scores, space_class, steps[k].position, steps[k + 1].position) >=
                       min_proportional_space_log_prob;
        }
        if (!word_gap) continue;
        // The space's step is the first that starts in the gap, and lies
        // after the character's own and no later than the next one's.
        const auto at_gap = static_cast<std::uint32_t>((gap.begin + step_width - 1) / step_width);
        const std::uint32_t position = std::clamp(at_gap, steps[k].position + 1, steps[k + 1].position);
        out.push_back(DecodedStep{space_class, position});
    }
    return out;
}

}  // namespace inkscan
