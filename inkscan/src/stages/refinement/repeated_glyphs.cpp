#include "stages/refinement/repeated_glyphs.hpp"

#include <algorithm>
#include <cmath>

#include "stages/recognition/line_crop.hpp"

namespace inkscan {

namespace {

// Columns [begin, end) of the line image with ink in the line's band, with
// background (or the image's edge) on both sides: one glyph, or several
// that touch.
struct Blob {
    std::size_t begin = 0, end = 0;
};

std::vector<Blob> ink_blobs(const LineImageView& image, float background) {
    std::vector<Blob> blobs;
    bool open = false;
    for (std::size_t x = 0; x < image.columns; ++x) {
        bool ink = false;
        for (std::size_t y = image.band_top; y < image.band_bottom && !ink; ++y) {
            ink = std::fabs(image.at(y, x) - background) >= ink_contrast;
        }
        if (ink && !open) blobs.push_back({x, x});
        if (ink) blobs.back().end = x + 1;
        open = ink;
    }
    return blobs;
}

// How much of a glyph's ink one pixel holds: its contrast to the
// background, up to `full` as 1.
struct Coverage {
    const LineImageView& image;
    float background;
    float full;

    // Zero outside the blob: ink of the glyphs around it takes no part.
    float operator()(const Blob& blob, std::size_t row, std::ptrdiff_t column) const {
        if (column < static_cast<std::ptrdiff_t>(blob.begin) || column >= static_cast<std::ptrdiff_t>(blob.end)) {
            return 0.0f;
        }
        return std::min(1.0f, std::fabs(image.at(row, static_cast<std::size_t>(column)) - background) / full);
    }
};

struct InkRowRange {
    std::size_t first = 0, last = 0;
};

InkRowRange ink_row_range(const LineImageView& image, float background, const Blob& blob) {
    InkRowRange range{image.band_bottom, image.band_top};
    for (std::size_t y = image.band_top; y < image.band_bottom; ++y) {
        for (std::size_t x = blob.begin; x < blob.end; ++x) {
            if (std::fabs(image.at(y, x) - background) < ink_contrast) continue;
            range.first = std::min(range.first, y);
            range.last = std::max(range.last, y);
        }
    }
    return range;
}

std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// The two blobs are the same glyph: as wide, as high, at the same height,
// and with the same ink at the best alignment to a column.
bool copies(const LineImageView& image, float background, const Blob& a, const Blob& b) {
    const std::size_t wa = a.end - a.begin, wb = b.end - b.begin;
    if (distance(wa, wb) > std::max<std::size_t>(1, std::max(wa, wb) / 4)) return false;
    const auto rows_a = ink_row_range(image, background, a), rows_b = ink_row_range(image, background, b);
    const std::size_t row_slack = std::max<std::size_t>(1, (image.band_bottom - image.band_top) / 10);
    if (distance(rows_a.first, rows_b.first) > row_slack || distance(rows_a.last, rows_b.last) > row_slack) {
        return false;
    }

    float full = 0.0f;
    for (const Blob* blob : {&a, &b}) {
        for (std::size_t y = image.band_top; y < image.band_bottom; ++y) {
            for (std::size_t x = blob->begin; x < blob->end; ++x) full = std::max(full, std::fabs(image.at(y, x) - background));
        }
    }
    const Coverage coverage{image, background, full};
    float ink_a = 0.0f, ink_b = 0.0f;
    for (std::size_t y = image.band_top; y < image.band_bottom; ++y) {
        for (std::size_t x = a.begin; x < a.end; ++x) ink_a += coverage(a, y, static_cast<std::ptrdiff_t>(x));
        for (std::size_t x = b.begin; x < b.end; ++x) ink_b += coverage(b, y, static_cast<std::ptrdiff_t>(x));
    }
    const float ink = (ink_a + ink_b) / 2.0f;
    if (!(ink > 0.0f)) return false;

    const auto width = static_cast<std::ptrdiff_t>(std::max(wa, wb));
    float best = ink_a + ink_b;
    for (std::ptrdiff_t shift = -1; shift <= 1; ++shift) {
        float difference = 0.0f;
        for (std::size_t y = image.band_top; y < image.band_bottom; ++y) {
            for (std::ptrdiff_t i = -1; i <= width; ++i) {
                const auto xa = static_cast<std::ptrdiff_t>(a.begin) + i;
                const auto xb = static_cast<std::ptrdiff_t>(b.begin) + i + shift;
                difference += std::fabs(coverage(a, y, xa) - coverage(b, y, xb));
            }
        }
        best = std::min(best, difference);
    }
    return best <= max_copy_difference * ink;
}

// Characters a run may stand for several of: not a space, which has no ink,
// nor a double quote, whose one glyph is two marks side by side.
bool splittable(char32_t ch) { return ch != U' ' && ch != U'"'; }

}  // namespace

std::vector<DecodedStep> split_repeated_glyphs(std::span<const StepRun> runs, const LineImageView& image,
                                               std::uint32_t step_width, std::u32string_view alphabet) {
    std::vector<DecodedStep> steps;
    steps.reserve(runs.size());
    for (const auto& run : runs) steps.push_back(DecodedStep{run.class_index, run.first});
    if (runs.empty() || step_width == 0 || !image.has_band()) return steps;

    const float background = image.background();
    const auto blobs = ink_blobs(image, background);

    // Each blob goes to the run nearest to its middle (in half columns),
    // when that run lies within a step of it.
    auto span_begin = [&](const StepRun& r) { return 2 * static_cast<std::size_t>(r.first) * step_width; };
    auto span_end = [&](const StepRun& r) { return 2 * (static_cast<std::size_t>(r.last) + 1) * step_width; };
    auto gap_to = [&](const StepRun& r, std::size_t middle) {
        if (middle < span_begin(r)) return span_begin(r) - middle;
        return middle >= span_end(r) ? middle - span_end(r) + 1 : 0;
    };
    std::vector<std::vector<Blob>> covered(runs.size());
    for (const Blob& blob : blobs) {
        const std::size_t middle = blob.begin + blob.end;
        const auto after = std::upper_bound(runs.begin(), runs.end(), middle,
                                            [&](std::size_t m, const StepRun& r) { return m < span_begin(r); });
        const auto k = static_cast<std::size_t>(after - runs.begin());
        std::size_t nearest = runs.size();
        if (k > 0) nearest = k - 1;
        if (k < runs.size() && (nearest == runs.size() || gap_to(runs[k], middle) < gap_to(runs[nearest], middle))) {
            nearest = k;
        }
        if (nearest < runs.size() && gap_to(runs[nearest], middle) <= 2 * static_cast<std::size_t>(step_width)) {
            covered[nearest].push_back(blob);
        }
    }

    // The runs on either side of run k that are not spaces cover glyphs of
    // their own.
    auto neighbours_covered = [&](std::size_t k) {
        auto is_space = [&](std::size_t j) {
            const auto ch = char_of_class(runs[j].class_index, alphabet);
            return !ch || *ch == U' ';
        };
        std::size_t before = k;
        while (before > 0 && is_space(before - 1)) --before;
        std::size_t after = k + 1;
        while (after < runs.size() && is_space(after)) ++after;
        return (before == 0 || !covered[before - 1].empty()) && (after == runs.size() || !covered[after].empty());
    };

    std::vector<DecodedStep> out;
    out.reserve(steps.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
        out.push_back(steps[k]);
        const auto& glyphs = covered[k];
        const auto cls = runs[k].class_index;
        if (glyphs.size() < 2 || cls == 0 || cls > alphabet.size() || !splittable(alphabet[cls - 1])) continue;
        // Where the network's steps lag or lead the ink, a run takes in the
        // glyph of the character beside it, which then covers none.
        if (!neighbours_covered(k)) continue;
        const bool same = std::all_of(glyphs.begin() + 1, glyphs.end(),
                                      [&](const Blob& g) { return copies(image, background, glyphs.front(), g); });
        if (!same) continue;
        const std::uint32_t limit = k + 1 < runs.size() ? runs[k + 1].first - 1 : UINT32_MAX;
        std::uint32_t position = runs[k].first;
        for (std::size_t g = 1; g < glyphs.size(); ++g) {
            const auto at_ink = static_cast<std::uint32_t>(std::min<std::size_t>(glyphs[g].begin / step_width, UINT32_MAX));
            position = std::max(position, std::min(at_ink, std::max(limit, position)));
            out.push_back(DecodedStep{cls, position});
        }
    }
    return out;
}

}  // namespace inkscan
