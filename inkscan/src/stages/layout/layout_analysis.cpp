#include "stages/layout/layout_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/fatal_error.hpp"
#include "common/numeric.hpp"
#include "stages/layout/empty_rects.hpp"

namespace inkscan {

using murkline::saturating_cast;

namespace {

constexpr float kMinEdgeGap = -5.0f;      // how far a word may start left of the previous word's right edge
constexpr float kMinEdgeOverlap = 5.0f;   // vertical overlap of the facing edges a word needs to join

float cross(float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; }

// What chaining needs of a word, computed once.
struct WordGeometry {
    std::int32_t left_key;   // truncated bounding left
    std::int32_t centre_key; // truncated centre x
    float centre_x, centre_y;
    float left_mid_x, left_y0, left_y1;    // left edge: mean x, y-range
    float right_mid_x, right_y0, right_y1; // right edge: mean x, y-range
};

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
    g.left_y0 = min_number(s[0].y, s[1].y);
    g.left_y1 = max_number(s[0].y, s[1].y);
    g.right_mid_x = (s[2].x + s[3].x) / 2.0f;
    g.right_y0 = min_number(s[2].y, s[3].y);
    g.right_y1 = max_number(s[2].y, s[3].y);
    return g;
}

bool crosses_any(const Segment& path, const std::vector<Segment>& separators) {
    return std::any_of(separators.begin(), separators.end(),
                       [&](const Segment& s) { return segments_cross(path, s); });
}

// The cheap, most selective test (the facing edges' vertical overlap) comes
// first, the separator crossings last.
bool may_follow(const WordGeometry& last, const WordGeometry& q, const std::vector<Segment>& separators) {
    const float overlap = min_number(q.left_y1, last.right_y1) - max_number(q.left_y0, last.right_y0);
    if (!(overlap >= kMinEdgeOverlap)) return false;
    if (!(q.centre_x > last.centre_x)) return false;
    if (!(q.left_mid_x - last.right_mid_x >= kMinEdgeGap)) return false;
    return !crosses_any(Segment{last.centre_x, last.centre_y, q.centre_x, q.centre_y}, separators);
}

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct RankedGeometry {
    WordGeometry geo;
    RectF box;  // bounding rectangle
};

// Finds the words that may follow a word without testing every word: a
// follower's left edge must overlap the word's right edge vertically by 5
// px, so its bounding top lies in a band around that edge. Words are filed
// by bounding top in horizontal strips; words with coordinates that are not
// a number, very large or very tall go in a list that is always searched.
class CandidateIndex {
public:
    explicit CandidateIndex(const std::vector<RankedGeometry>& ranked) {
        std::vector<float> heights;
        for (const auto& r : ranked) {
            if (filable(r.box)) heights.push_back(r.box.bottom - r.box.top);
        }
        if (!heights.empty()) {
            std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                             heights.end());
            strip_ = std::max(8.0f, heights[heights.size() / 2]);
        }
        const float tall = 4.0f * strip_;
        float lowest = kLimit, highest = -kLimit;
        for (const auto& r : ranked) {
            if (filable(r.box) && r.box.bottom - r.box.top <= tall) {
                lowest = std::min(lowest, r.box.top);
                highest = std::max(highest, r.box.top);
            }
        }
        origin_ = lowest;
        strips_ = lowest <= highest ? saturating_cast<std::size_t>((highest - lowest) / strip_) + 1 : 0;
        members_.resize(strips_);
        for (std::uint32_t i = 0; i < ranked.size(); ++i) {
            const RectF& b = ranked[i].box;
            if (filable(b) && b.bottom - b.top <= tall) {
                members_[strip_of(b.top)].push_back(i);
                reach_ = std::max(reach_, b.bottom - b.top);
            } else {
                always_.push_back(i);
            }
        }
    }

    // The ranks that may follow `last`, in no particular order, into `out`;
    // false when every word has to be tested.
    bool candidates(const WordGeometry& last, std::vector<std::uint32_t>& out) const {
        out.clear();
        const float hi = last.right_y1 - kMinEdgeOverlap;
        const float lo = last.right_y0 + kMinEdgeOverlap - reach_;
        if (!(std::fabs(last.right_y0) < kLimit && std::fabs(last.right_y1) < kLimit)) return false;
        out = always_;
        if (strips_ > 0 && hi >= origin_ - 1.0f) {
            // A pixel of slack for the rounding of heights.
            const std::size_t first = strip_of(std::max(lo - 1.0f, origin_));
            const std::size_t last_strip = strip_of(std::min(hi + 1.0f, origin_ + strip_ * static_cast<float>(strips_)));
            for (std::size_t s = first; s <= last_strip; ++s) out.insert(out.end(), members_[s].begin(), members_[s].end());
        }
        return true;
    }

private:
    static constexpr float kLimit = 1.0e6f;  // beyond this, floats are too coarse to file by

    static bool filable(const RectF& b) {
        return std::fabs(b.top) < kLimit && std::fabs(b.bottom) < kLimit && b.bottom >= b.top;
    }
    std::size_t strip_of(float y) const {
        const float s = (y - origin_) / strip_;
        if (!(s > 0.0f)) return 0;
        return std::min(saturating_cast<std::size_t>(s), strips_ - 1);
    }

    float strip_ = 8.0f;
    float origin_ = 0.0f;
    float reach_ = 0.0f;  // the tallest filed word
    std::size_t strips_ = 0;
    std::vector<std::vector<std::uint32_t>> members_;  // ranks per strip
    std::vector<std::uint32_t> always_;
};

[[noreturn]] void empty_line() {
    murkline::fatal_error("assertion failed: !words.is_empty()");
}

float centre_y_of(const WordBox& w) {
    const RectF r = bounding_rect(w);
    return (r.top + r.bottom) * 0.5f;
}

}  // namespace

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
    const std::size_t n = words.size();
    std::vector<WordGeometry> geo;
    geo.reserve(n);
    for (const auto& w : words) geo.push_back(geometry_of(w));

    // The working list: words by truncated bounding left, stably. A word's
    // rank is its place in it; removing words keeps the order of the rest,
    // so among candidates the first in the working list is the lowest rank.
    std::vector<std::uint32_t> by_rank(n);
    for (std::uint32_t i = 0; i < n; ++i) by_rank[i] = i;
    std::stable_sort(by_rank.begin(), by_rank.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return geo[a].left_key < geo[b].left_key; });
    std::vector<RankedGeometry> ranked(n);
    for (std::uint32_t r = 0; r < n; ++r) ranked[r] = {geo[by_rank[r]], bounding_rect(words[by_rank[r]])};
    const CandidateIndex index(ranked);
    std::vector<char> taken(n, 0);

    std::vector<TextLine> lines;
    std::uint32_t next_start = 0;
    std::vector<std::uint32_t> band;
    for (;;) {
        while (next_start < n && taken[next_start]) ++next_start;
        if (next_start == n) break;
        std::uint32_t last = next_start;
        taken[last] = 1;
        TextLine line;
        line.words.push_back(words[by_rank[last]]);
        for (;;) {
            // The smallest truncated centre x wins, the lowest rank on ties.
            std::uint32_t best = kNone;
            std::int32_t best_key = std::numeric_limits<std::int32_t>::max();
            const WordGeometry& from = ranked[last].geo;
            const auto consider = [&](std::uint32_t r) {
                if (taken[r]) return;
                const WordGeometry& q = ranked[r].geo;
                if (best != kNone && (q.centre_key > best_key || (q.centre_key == best_key && r > best))) return;
                if (may_follow(from, q, separators)) {
                    best = r;
                    best_key = q.centre_key;
                }
            };
            if (index.candidates(from, band)) {
                for (std::uint32_t r : band) consider(r);
            } else {
                for (std::uint32_t r = next_start; r < n; ++r) consider(r);
            }
            if (best == kNone) break;
            last = best;
            taken[last] = 1;
            line.words.push_back(words[by_rank[last]]);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<TextLine> cut_lines_at_wide_gaps(std::vector<TextLine> lines) {
    std::vector<TextLine> pieces;
    pieces.reserve(lines.size());
    for (auto& line : lines) {
        TextLine piece;
        for (std::size_t i = 0; i < line.words.size(); ++i) {
            if (i > 0) {
                const RectF a = bounding_rect(line.words[i - 1]);
                const RectF b = bounding_rect(line.words[i]);
                const float height = min_number(a.bottom - a.top, b.bottom - b.top);
                // Not-a-number geometry compares false and keeps the line whole.
                if (b.left - a.right > max_word_gap_in_heights * height) {
                    pieces.push_back(std::move(piece));
                    piece = {};
                }
            }
            piece.words.push_back(line.words[i]);
        }
        if (!piece.words.empty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

int line_centre_key(const TextLine& line) {
    if (line.words.empty()) empty_line();
    const float first = centre_y_of(line.words.front());
    const float last = centre_y_of(line.words.back());
    return saturating_cast<std::int32_t>((first + last) * 0.5f);
}

bool line_centre_order(const TextLine& a, const TextLine& b) { return line_centre_key(a) < line_centre_key(b); }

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
        geo.push_back({min_number(sx, ex), max_number(sx, ex), (sx + ex) / 2.0f, (sy + ey) / 2.0f});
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
            const float overlap = min_number(geo[current].x1, geo[c].x1) - max_number(geo[current].x0, geo[c].x0);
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
    if (words.empty()) return {};
    const Separators separators = find_separators(words);
    auto lines = cut_lines_at_wide_gaps(assemble_text_lines(words, separators.vertical));
    sort_lines_by_centre(lines);
    return group_lines_into_blocks(std::move(lines), separators.horizontal);
}

}  // namespace inkscan
