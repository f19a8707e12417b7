#include "stages/refinement/backslashes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "stages/recognition/line_crop.hpp"

namespace inkscan {

namespace {

constexpr char32_t backslash = U'\\';

bool looks_like_backslash(char32_t ch) {
    switch (ch) {
        case U'I': case U'l': case U'|': case U'1': case U'i': case U'!': case U'/': case backslash: return true;
        default: return false;
    }
}

// Line-image columns [begin, end).
struct Columns {
    std::size_t begin = 0, end = 0;
};

// The leftmost and rightmost ink of one row of a piece of ink, and how many
// of its pixels there are ink.
struct RowInk {
    std::size_t left = std::numeric_limits<std::size_t>::max(), right = 0, count = 0;
};

// One 8-connected piece of ink in the band.
struct Piece {
    std::size_t left = std::numeric_limits<std::size_t>::max(), right = 0;
    std::size_t top = std::numeric_limits<std::size_t>::max(), bottom = 0;
    double count = 0, sum_x = 0, sum_y = 0, sum_xy = 0, sum_yy = 0;
    bool cut = false;  // reaches the edge of the columns looked at
    std::vector<RowInk> rows;  // from band_top

    double middle() const { return (static_cast<double>(left) + static_cast<double>(right) + 1.0) / 2.0; }
};

// The pieces of ink whose columns meet `window`, each found whole inside it.
std::vector<Piece> ink_pieces(const LineImageView& image, float background, Columns window) {
    const std::size_t band = image.band_bottom - image.band_top;
    const std::size_t width = window.end - window.begin;
    auto ink = [&](std::size_t y, std::size_t x) { return std::fabs(image.at(y, x) - background) >= ink_contrast; };
    std::vector<char> seen(band * width, 0);
    std::vector<Piece> pieces;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t y0 = 0; y0 < band; ++y0) {
        for (std::size_t x0 = 0; x0 < width; ++x0) {
            if (seen[y0 * width + x0] || !ink(image.band_top + y0, window.begin + x0)) continue;
            Piece piece;
            piece.rows.resize(band);
            seen[y0 * width + x0] = 1;
            stack.assign(1, {y0, x0});
            while (!stack.empty()) {
                const auto [y, x] = stack.back();
                stack.pop_back();
                const std::size_t column = window.begin + x;
                piece.left = std::min(piece.left, column);
                piece.right = std::max(piece.right, column);
                piece.top = std::min(piece.top, y);
                piece.bottom = std::max(piece.bottom, y);
                piece.cut = piece.cut || x == 0 || x + 1 == width;
                const auto fx = static_cast<double>(column), fy = static_cast<double>(y);
                piece.count += 1;
                piece.sum_x += fx;
                piece.sum_y += fy;
                piece.sum_xy += fx * fy;
                piece.sum_yy += fy * fy;
                RowInk& row = piece.rows[y];
                row.left = std::min(row.left, column);
                row.right = std::max(row.right, column);
                ++row.count;
                for (std::size_t ny = y == 0 ? 0 : y - 1; ny <= std::min(band - 1, y + 1); ++ny) {
                    for (std::size_t nx = x == 0 ? 0 : x - 1; nx <= std::min(width - 1, x + 1); ++nx) {
                        if (seen[ny * width + nx] || !ink(image.band_top + ny, window.begin + nx)) continue;
                        seen[ny * width + nx] = 1;
                        stack.emplace_back(ny, nx);
                    }
                }
            }
            pieces.push_back(std::move(piece));
        }
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.middle() < b.middle(); });
    return pieces;
}

// One thin stroke over most of the band, with ink in every row it spans and
// in one stretch per row, leaning right as it goes down.
bool backslash_stroke(const Piece& piece, std::size_t band) {
    if (piece.cut) return false;
    const std::size_t height = piece.bottom - piece.top + 1;
    if (static_cast<float>(height) < min_backslash_height * static_cast<float>(band)) return false;
    const std::size_t max_stretch = std::max<std::size_t>(3, height / 4);
    for (std::size_t y = piece.top; y <= piece.bottom; ++y) {
        const RowInk& row = piece.rows[y];
        if (row.count == 0) return false;
        const std::size_t stretch = row.right - row.left + 1;
        if (row.count != stretch || stretch > max_stretch) return false;
    }
    const double n = piece.count;
    const double var_y = piece.sum_yy - piece.sum_y * piece.sum_y / n;
    if (!(var_y > 0)) return false;
    const double lean = (piece.sum_xy - piece.sum_x * piece.sum_y / n) / var_y;
    return lean >= min_backslash_lean;
}

// The middle column of a run's time steps.
double run_middle(const StepRun& run, std::uint32_t step_width) {
    return (static_cast<double>(run.first) + static_cast<double>(run.last) + 1.0) / 2.0 * step_width;
}

bool holds(const Piece& piece, double column) {
    return column >= static_cast<double>(piece.left) && column < static_cast<double>(piece.right) + 1.0;
}

// The backslash strokes that the runs [begin, end) of `runs` were read
// over, left to right; nothing when any other ink under their steps may be
// theirs, or when a stroke there belongs to a run beside them. Ink belongs
// to a neighbouring run when that run is read in the middle of its columns;
// ink lower than a stroke could be (dots, underlines) is nobody's concern.
std::optional<std::vector<Piece>> strokes_under(std::span<const StepRun> runs, std::size_t begin, std::size_t end,
                                                const LineImageView& image, float background,
                                                std::uint32_t step_width, std::u32string_view alphabet) {
    const auto column = [&](std::uint64_t step) { return std::min<std::uint64_t>(step * step_width, image.columns); };
    const Columns region{column(runs[begin].first), column(std::uint64_t{runs[end - 1].last} + 1)};
    if (region.begin >= region.end) return std::nullopt;
    const std::size_t pad = 3 * static_cast<std::size_t>(step_width);
    const Columns window{region.begin > pad ? region.begin - pad : 0, std::min(image.columns, region.end + pad)};
    const std::size_t band = image.band_bottom - image.band_top;

    // Where the letters beside the group are read (a space has no ink to
    // claim); -1 where there is none.
    auto letter = [&](std::size_t j) {
        const auto c = runs[j].class_index;
        return c >= 1 && c <= alphabet.size() && alphabet[c - 1] != U' ';
    };
    std::size_t left = begin;
    while (left > 0 && !letter(left - 1)) --left;
    std::size_t right = end;
    while (right < runs.size() && !letter(right)) ++right;
    const double before = left > 0 ? run_middle(runs[left - 1], step_width) : -1.0;
    const double after = right < runs.size() ? run_middle(runs[right], step_width) : -1.0;
    std::vector<Piece> strokes;
    for (Piece& piece : ink_pieces(image, background, window)) {
        if (piece.right < region.begin || piece.left >= region.end) continue;
        if (static_cast<float>(piece.bottom - piece.top + 1) < min_backslash_height / 2 * static_cast<float>(band)) continue;
        const bool neighbours = holds(piece, before) || holds(piece, after);
        const bool stroke = backslash_stroke(piece, band);
        if (stroke == neighbours) return std::nullopt;
        if (stroke) strokes.push_back(std::move(piece));
    }
    if (strokes.empty()) return std::nullopt;
    return strokes;
}

}  // namespace

std::vector<StepRun> recover_backslashes(std::span<const StepRun> runs, const ScoreView& scores,
                                         const LineImageView& image, std::uint32_t step_width,
                                         std::u32string_view alphabet) {
    const auto backslash_class = class_of(backslash, alphabet);
    const bool usable = backslash_class && *backslash_class < scores.classes && step_width > 0 && image.has_band();
    if (!usable) return {runs.begin(), runs.end()};
    auto char_of = [&](const StepRun& run) { return char_of_class(run.class_index, alphabet).value_or(U'\0'); };

    std::vector<StepRun> result;
    result.reserve(runs.size());
    for (std::size_t k = 0; k < runs.size();) {
        if (!looks_like_backslash(char_of(runs[k]))) {
            result.push_back(runs[k++]);
            continue;
        }
        std::size_t end = k + 1;
        while (end < runs.size() && looks_like_backslash(char_of(runs[end]))) ++end;
        const std::uint32_t first = runs[k].first, last = runs[end - 1].last;

        const float best = best_class_score(scores, *backslash_class, first, last);
        std::optional<std::vector<Piece>> strokes;
        if (best >= min_backslash_log_prob) {
            strokes = strokes_under(runs, k, end, image, image.background(), step_width, alphabet);
        }

        // One backslash per stroke, at the time step where its ink begins
        // as far as the steps allow: the group's own, in order, before the
        // next run.
        std::vector<StepRun> replaced;
        if (strokes) {
            const std::uint64_t limit = end < runs.size() ? runs[end].first : scores.steps;
            std::uint32_t next = first;
            for (const Piece& piece : *strokes) {
                const auto at_ink = static_cast<std::uint32_t>(std::min<std::size_t>(piece.left / step_width, UINT32_MAX));
                const std::uint32_t position = std::clamp(at_ink, next, std::max(next, last));
                if (position >= limit) {
                    replaced.clear();
                    break;
                }
                replaced.push_back(StepRun{*backslash_class, position, position});
                next = position + 1;
            }
            for (std::size_t j = 0; j + 1 < replaced.size(); ++j) replaced[j].last = replaced[j + 1].first - 1;
            if (!replaced.empty()) replaced.back().last = std::max(replaced.back().first, last);
        }
        if (replaced.empty()) {
            result.insert(result.end(), runs.begin() + static_cast<std::ptrdiff_t>(k), runs.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            result.insert(result.end(), replaced.begin(), replaced.end());
        }
        k = end;
    }
    return result;
}

}  // namespace inkscan
