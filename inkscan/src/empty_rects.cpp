#include "empty_rects.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"

namespace inkscan {

using murkline::saturating_cast;
using murkline::saturating_round;

namespace {

// Orders floats totally: -NaN < -inf < ... < -0 < +0 < ... < inf < NaN.
std::int32_t total_order_key(float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
    return bits;
}

bool score_less(const SearchEntry& a, const SearchEntry& b) {
    return total_order_key(a.score) < total_order_key(b.score);
}

// Widths, heights and products in 64 bits: page rectangles of saturated
// coordinates would overflow 32 bits.
std::int64_t width_of(const PixelRect& r) { return static_cast<std::int64_t>(r.right) - r.left; }
std::int64_t height_of(const PixelRect& r) { return static_cast<std::int64_t>(r.bottom) - r.top; }

std::int64_t overlap_x(const PixelRect& a, const PixelRect& b) {
    return static_cast<std::int64_t>(std::min(a.right, b.right)) - std::max(a.left, b.left);
}
std::int64_t overlap_y(const PixelRect& a, const PixelRect& b) {
    return static_cast<std::int64_t>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
}

// Whether a candidate overlaps an earlier result too much. The extents are
// not clamped at zero: rectangles apart on both axes give a positive
// product too.
bool too_close(const PixelRect& c, const PixelRect& p, float max_overlap) {
    const std::int64_t iw = overlap_x(c, p);
    const std::int64_t ih = overlap_y(c, p);
    const std::int64_t bw = static_cast<std::int64_t>(std::max(c.right, p.right)) - std::min(c.left, p.left);
    const std::int64_t bh = static_cast<std::int64_t>(std::max(c.bottom, p.bottom)) - std::min(c.top, p.top);
    const float ratio = static_cast<float>(iw * ih) / static_cast<float>(bw * bh);
    return ratio >= max_overlap;
}

std::int32_t mid(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(a) + b) / 2);
}

PixelRect obstacle_of(const WordBox& w) {
    const RectF r = bounding_rect(w);
    return PixelRect{saturating_cast<std::int32_t>(r.left), saturating_cast<std::int32_t>(r.top),
                     saturating_cast<std::int32_t>(std::ceil(r.right)),
                     saturating_cast<std::int32_t>(std::ceil(r.bottom))};
}

}  // namespace

void RectQueue::push(SearchEntry entry) {
    heap_.push_back(std::move(entry));
    std::size_t pos = heap_.size() - 1;
    while (pos > 0) {
        const std::size_t parent = (pos - 1) / 2;
        if (!score_less(heap_[parent], heap_[pos])) break;
        std::swap(heap_[parent], heap_[pos]);
        pos = parent;
    }
}

std::optional<SearchEntry> RectQueue::pop() {
    if (heap_.empty()) return std::nullopt;
    SearchEntry top = std::move(heap_.front());
    SearchEntry last = std::move(heap_.back());
    heap_.pop_back();
    if (heap_.empty()) return top;
    heap_.front() = std::move(last);

    // Down to a leaf along the larger child (the right one on ties), then
    // back up while the parent is smaller.
    const std::size_t end = heap_.size();
    std::size_t pos = 0;
    std::size_t child = 1;
    while (child + 1 < end) {
        if (!score_less(heap_[child + 1], heap_[child])) ++child;
        std::swap(heap_[pos], heap_[child]);
        pos = child;
        child = 2 * pos + 1;
    }
    if (child == end - 1) {
        std::swap(heap_[pos], heap_[child]);
        pos = child;
    }
    while (pos > 0) {
        const std::size_t parent = (pos - 1) / 2;
        if (!score_less(heap_[parent], heap_[pos])) break;
        std::swap(heap_[parent], heap_[pos]);
        pos = parent;
    }
    return top;
}

float rect_score(const PixelRect& rect) {
    const std::int64_t w = width_of(rect);
    const std::int64_t h = height_of(rect);
    const float a = std::fabs(std::log2(static_cast<float>(h) / static_cast<float>(w)));
    const float weight = a < 3.0f ? 0.5f : (a < 5.0f ? 1.5f : a);
    return std::sqrt(weight * static_cast<float>(w * h));
}

std::optional<PixelRect> next_empty_rect(EmptyRectSearch& search) {
    while (auto entry = search.queue.pop()) {
        const PixelRect& b = entry->bounds;
        if (entry->obstacles.empty()) {
            const bool overlaps = std::any_of(search.found.begin(), search.found.end(), [&](const PixelRect& p) {
                return too_close(b, p, search.max_overlap);
            });
            if (overlaps) continue;
            search.found.push_back(b);
            return b;
        }

        const PixelRect pivot = entry->obstacles[entry->obstacles.size() / 2];
        const PixelRect parts[4] = {
            {b.left, b.top, b.right, pivot.top},       // above
            {b.left, b.top, pivot.left, b.bottom},     // left
            {b.left, pivot.bottom, b.right, b.bottom}, // below
            {pivot.right, b.top, b.right, b.bottom},   // right
        };
        for (const PixelRect& part : parts) {
            const std::int64_t w = width_of(part);
            const std::int64_t h = height_of(part);
            if (w <= 0 || h <= 0 || w < search.min_width || h < search.min_height) continue;
            SearchEntry sub;
            sub.bounds = part;
            for (const PixelRect& o : entry->obstacles) {
                if (overlap_x(o, part) > 0 && overlap_y(o, part) > 0) sub.obstacles.push_back(o);
            }
            sub.score = rect_score(part);
            search.queue.push(std::move(sub));
        }
    }
    return std::nullopt;
}

EmptyRectSearch start_empty_rect_search(const std::vector<WordBox>& words) {
    EmptyRectSearch search;
    if (words.empty()) return search;

    // Page rectangle; fmin/fmax pass over NaN edges.
    float left = std::numeric_limits<float>::infinity(), top = left;
    float right = -left, bottom = -left;
    for (const auto& w : words) {
        const RectF r = bounding_rect(w);
        left = std::fmin(left, r.left);
        top = std::fmin(top, r.top);
        right = std::fmax(right, r.right);
        bottom = std::fmax(bottom, r.bottom);
    }
    const PixelRect page{saturating_cast<std::int32_t>(left), saturating_cast<std::int32_t>(top),
                         saturating_cast<std::int32_t>(std::ceil(right)),
                         saturating_cast<std::int32_t>(std::ceil(bottom))};

    // Thresholds from the words: three times the median gap between
    // neighbouring words of a line, and three times a typical word height.
    std::vector<std::int32_t> gaps;
    for (const auto& line : assemble_text_lines(words, {})) {
        for (std::size_t i = 1; i < line.words.size(); ++i) {
            const float gap = bounding_rect(line.words[i]).left - bounding_rect(line.words[i - 1]).right;
            gaps.push_back(saturating_round<std::int32_t>(std::fmax(gap, 0.0f)));
        }
    }
    std::sort(gaps.begin(), gaps.end());
    const auto clamp_u32 = [](std::int64_t v) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
    };
    search.min_width = gaps.empty() ? 30u : clamp_u32(3 * static_cast<std::int64_t>(gaps[gaps.size() / 2]));
    const std::int32_t typical_height = saturating_round<std::int32_t>(words[words.size() / 2].height);
    search.min_height = clamp_u32(3 * static_cast<std::int64_t>(std::max(typical_height, 0)));

    std::vector<PixelRect> obstacles;
    obstacles.reserve(words.size());
    for (const auto& w : words) obstacles.push_back(obstacle_of(w));
    std::stable_sort(obstacles.begin(), obstacles.end(), [](const PixelRect& a, const PixelRect& b) {
        const std::int32_t ax = mid(a.left, a.right), bx = mid(b.left, b.right);
        if (ax != bx) return ax < bx;
        return mid(a.top, a.bottom) < mid(b.top, b.bottom);
    });

    if (width_of(page) > 0 && height_of(page) > 0) {
        const float score = rect_score(page);
        search.queue.push(SearchEntry{std::move(obstacles), page, score});
    }
    return search;
}

Separators find_separators(const std::vector<WordBox>& words) {
    Separators result;
    if (words.empty()) return result;
    EmptyRectSearch search = start_empty_rect_search(words);
    std::vector<PixelRect> rects;
    while (rects.size() < max_separators) {
        auto rect = next_empty_rect(search);
        if (!rect) break;
        rects.push_back(*rect);
    }
    for (const PixelRect& r : rects) {
        const float cx = static_cast<float>(mid(r.left, r.right));
        const float cy = static_cast<float>(mid(r.top, r.bottom));
        result.vertical.push_back({cx, static_cast<float>(r.top), cx, static_cast<float>(r.bottom)});
        result.horizontal.push_back({static_cast<float>(r.left), cy, static_cast<float>(r.right), cy});
    }
    return result;
}

}  // namespace inkscan
