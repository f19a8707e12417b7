/*
 * Orders recognised words into text lines and those lines into reading blocks. Each word's facing
 * edges and centre are computed once. Words are then chained left to right, each line starting
 * from the leftmost free word and taking as next the nearest candidate on its right that faces it
 * closely enough without crossing a vertical separator. Lines are ordered by vertical centre and
 * grouped into blocks whose x-ranges overlap and which no horizontal separator splits;
 * layout_text_lines runs these steps in that order.
 */
#include "layout_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/numeric.hpp"
#include "empty_rects.hpp"

namespace inkscan {

using murkline::saturating_cast;

namespace {

constexpr float kMinEdgeGap = -5.0f;      // how far a word may start left of the previous word's right edge
constexpr float kMinEdgeOverlap = 5.0f;   // vertical overlap of the facing edges a word needs to join

// The z-component of the 2-D cross product, zero for parallel vectors.
float cross(float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; }

// What chaining needs of a word, computed once.
struct WordGeometry {
    std::int32_t left_key;   // truncated bounding left
    std::int32_t centre_key; // truncated centre x
    float centre_x, centre_y;
    float left_mid_x, left_y0, left_y1;    // left edge: mean x, y-range
    float right_mid_x, right_y0, right_y1; // right edge: mean x, y-range
};

// The two leftmost corners form the left edge and the two rightmost the right edge; the insertion
// sort is stable, so corners of equal x keep their corner order.
WordGeometry geometry_of(const WordBox& w) {
    const auto c = corners(w);
    // Corners by x ascending; equal x keep their corner order.
    std::array<PointF, 4> s = c;
    for (std::size_t i = 1; i < s.size(); ++i) {
        for (std::size_t j = i; j > 0 && s[j].x < s[j - 1].x; --j) std::swap(s[j], s[j - 1]);
    }
    WordGeometry g;
    g.left_key = saturating_cast<std::int32_t>(bounding_rect(w).left);
    g.centre_key = saturating_cast<std::int32_t>(w.centre_x);
    g.centre_x = w.centre_x;
    g.centre_y = w.centre_y;
    g.left_mid_x = (s[0].x + s[1].x) / 2.0f;
    g.left_y0 = std::fmin(s[0].y, s[1].y);
    g.left_y1 = std::fmax(s[0].y, s[1].y);
    g.right_mid_x = (s[2].x + s[3].x) / 2.0f;
    g.right_y0 = std::fmin(s[2].y, s[3].y);
    g.right_y1 = std::fmax(s[2].y, s[3].y);
    return g;
}

bool crosses_any(const Segment& path, const std::vector<Segment>& separators) {
    return std::any_of(separators.begin(), separators.end(),
                       [&](const Segment& s) { return segments_cross(path, s); });
}

// Each test is written negated, so a NaN coordinate fails it and the word is rejected. q must lie
// right of last by centre, start at most 5 units left of last's right edge, and share at least 5
// units of height across the facing edges: edges spanning 10..30 and 22..40 overlap by 8 and pass.
bool may_follow(const WordGeometry& last, const WordGeometry& q, const std::vector<Segment>& separators) {
    if (!(q.centre_x > last.centre_x)) return false;
    if (!(q.left_mid_x - last.right_mid_x >= kMinEdgeGap)) return false;
    const float overlap = std::fmin(q.left_y1, last.right_y1) - std::fmax(q.left_y0, last.right_y0);
    if (!(overlap >= kMinEdgeOverlap)) return false;
    return !crosses_any(Segment{last.centre_x, last.centre_y, q.centre_x, q.centre_y}, separators);
}

// Aborts with a message, since a line without words has no centre.
[[noreturn]] void empty_line() {
    std::fputs("assertion failed: !words.is_empty()\n", stderr);
    std::abort();
}

float centre_y_of(const WordBox& w) {
    const RectF r = bounding_rect(w);
    return (r.top + r.bottom) * 0.5f;
}

}  // namespace

// Solves p0 + t(p1 - p0) = a0 + s(a1 - a0); the segments meet when both t and s lie in [0, 1],
// endpoints included. Parallel segments, collinear ones too, count as not crossing.
bool segments_cross(const Segment& p, const Segment& a) {
    const float dx = p.x1 - p.x0, dy = p.y1 - p.y0;
    const float ex = a.x1 - a.x0, ey = a.y1 - a.y0;
    const float denom = cross(dx, dy, ex, ey);
    if (denom == 0.0f) return false;
    const float apx = a.x0 - p.x0, apy = a.y0 - p.y0;
    const float t = cross(apx, apy, ex, ey) / denom;
    const float s = cross(apx, apy, dx, dy) / denom;
    return t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= 1.0f;
}

std::vector<TextLine> assemble_text_lines(const std::vector<WordBox>& words, const std::vector<Segment>& separators) {
    std::vector<WordGeometry> geo;
    geo.reserve(words.size());
    for (const auto& w : words) geo.push_back(geometry_of(w));

    // working holds the unused word indices ordered by truncated left edge; the stable sort keeps
    // input order among equal keys.
    std::vector<std::size_t> working(words.size());
    for (std::size_t i = 0; i < working.size(); ++i) working[i] = i;
    std::stable_sort(working.begin(), working.end(),
                     [&](std::size_t a, std::size_t b) { return geo[a].left_key < geo[b].left_key; });

    std::vector<TextLine> lines;
    while (!working.empty()) {
        TextLine line;
        // Each line starts from the leftmost unused word.
        std::size_t last = working.front();
        working.erase(working.begin());
        line.words.push_back(words[last]);
        for (;;) {
            std::size_t best_pos = working.size();
            for (std::size_t pos = 0; pos < working.size(); ++pos) {
                const std::size_t q = working[pos];
                // Only candidates with a strictly smaller centre key than the best so far are
                // tested, so the next word is the one nearest on the right by centre, with the
                // earliest one winning ties.
                if (best_pos != working.size() && geo[q].centre_key >= geo[working[best_pos]].centre_key) continue;
                if (may_follow(geo[last], geo[q], separators)) best_pos = pos;
            }
            // When no candidate follows, the line ends and the next line starts from the leftmost
            // remaining word.
            if (best_pos == working.size()) break;
            last = working[best_pos];
            working.erase(working.begin() + static_cast<std::ptrdiff_t>(best_pos));
            line.words.push_back(words[last]);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The mean of the first and last words' vertical centres, truncated: 100.2 and 107.9 give 104.
int line_centre_key(const TextLine& line) {
    if (line.words.empty()) empty_line();
    const float first = centre_y_of(line.words.front());
    const float last = centre_y_of(line.words.back());
    return saturating_cast<std::int32_t>((first + last) * 0.5f);
}

bool line_centre_order(const TextLine& a, const TextLine& b) { return line_centre_key(a) < line_centre_key(b); }

// Each key is computed once; the stable sort keeps assembly order among lines with equal keys.
void sort_lines_by_centre(std::vector<TextLine>& lines) {
    std::vector<std::pair<int, std::size_t>> keys;
    keys.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) keys.emplace_back(line_centre_key(lines[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TextLine> sorted;
    sorted.reserve(lines.size());
    for (const auto& k : keys) sorted.push_back(std::move(lines[k.second]));
    lines = std::move(sorted);
}

// Expects lines in centre order. Each block starts at the first unplaced line; any later line
// whose x-range overlaps the current line's and whose mid-to-mid link crosses no separator joins
// the block and becomes current. The scan continues from the same position, so lines passed over
// are not retested against the new current line.
std::vector<TextLine> group_lines_into_blocks(std::vector<TextLine> lines, const std::vector<Segment>& separators) {
    struct LineGeometry {
        float x0, x1;      // x-range
        float mid_x, mid_y;
    };
    std::vector<LineGeometry> geo;
    geo.reserve(lines.size());
    for (const auto& line : lines) {
        if (line.words.empty()) empty_line();
        const WordBox& first = line.words.front();
        const WordBox& last = line.words.back();
        const float sx = bounding_rect(first).left, sy = centre_y_of(first);
        const float ex = bounding_rect(last).right, ey = centre_y_of(last);
        // fmin and fmax keep x0 <= x1 even when the last word ends left of where the first begins.
        geo.push_back({std::fmin(sx, ex), std::fmax(sx, ex), (sx + ex) / 2.0f, (sy + ey) / 2.0f});
    }

    std::vector<std::size_t> remaining(lines.size());
    for (std::size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
    std::vector<TextLine> ordered;
    ordered.reserve(lines.size());
    while (!remaining.empty()) {
        std::size_t current = remaining.front();
        remaining.erase(remaining.begin());
        ordered.push_back(std::move(lines[current]));
        std::size_t m = 0;
        while (m < remaining.size()) {
            const std::size_t c = remaining[m];
            // Only a positive overlap joins: ranges 0..50 and 50..90 just touch and do not.
            const float overlap = std::fmin(geo[current].x1, geo[c].x1) - std::fmax(geo[current].x0, geo[c].x0);
            bool joins = overlap > 0.0f;
            if (joins && !separators.empty()) {
                joins = !crosses_any(Segment{geo[current].mid_x, geo[current].mid_y, geo[c].mid_x, geo[c].mid_y},
                                     separators);
            }
            if (joins) {
                remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(m));
                ordered.push_back(std::move(lines[c]));
                current = c;
            } else {
                ++m;
            }
        }
    }
    return ordered;
}

std::vector<TextLine> layout_text_lines(const std::vector<WordBox>& words) {
    // No words give no lines without searching for separators.
    if (words.empty()) return {};
    const Separators separators = find_separators(words);
    // Vertical separators keep words out of the same line; horizontal ones keep lines out of the
    // same block.
    auto lines = assemble_text_lines(words, separators.vertical);
    sort_lines_by_centre(lines);
    return group_lines_into_blocks(std::move(lines), separators.horizontal);
}

}  // namespace inkscan
