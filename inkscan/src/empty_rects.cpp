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

// Widths and heights in 64 bits, and their products in double (exact below
// 2^53, then rounded once to float): page rectangles of saturated
// coordinates would overflow 32 bits.
std::int64_t width_of(const PixelRect& r) { return static_cast<std::int64_t>(r.right) - r.left; }
std::int64_t height_of(const PixelRect& r) { return static_cast<std::int64_t>(r.bottom) - r.top; }

double product(std::int64_t a, std::int64_t b) { return static_cast<double>(a) * static_cast<double>(b); }

std::int64_t overlap_x(const PixelRect& a, const PixelRect& b) {
    return static_cast<std::int64_t>(std::min(a.right, b.right)) - std::max(a.left, b.left);
}
std::int64_t overlap_y(const PixelRect& a, const PixelRect& b) {
    return static_cast<std::int64_t>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
}

// Whether two rectangles overlap by more than 0 on both axes: the smaller
// end beyond the larger start, compared without forming differences.
inline bool overlaps_inside(const PixelRect& a, const PixelRect& b) {
    const bool x = (a.right > a.left) & (a.right > b.left) & (b.right > a.left) & (b.right > b.left);
    const bool y = (a.bottom > a.top) & (a.bottom > b.top) & (b.bottom > a.top) & (b.bottom > b.top);
    return x & y;
}

// Whether a candidate overlaps an earlier result too much. The extents are
// not clamped at zero: rectangles apart on both axes give a positive
// product too.
inline bool too_close(const PixelRect& c, const PixelRect& p, float max_overlap) {
    const std::int64_t iw = overlap_x(c, p);
    const std::int64_t ih = overlap_y(c, p);
    const std::int64_t bw = static_cast<std::int64_t>(std::max(c.right, p.right)) - std::min(c.left, p.left);
    const std::int64_t bh = static_cast<std::int64_t>(std::max(c.bottom, p.bottom)) - std::min(c.top, p.top);
    const float ratio = static_cast<float>(product(iw, ih)) / static_cast<float>(product(bw, bh));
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

void RectQueue::reserve(std::size_t n) {
    if (heap_.size() < n + 1) heap_.resize(n + 1);
    slots_.reserve(n);
}

void RectQueue::grow() { heap_.resize(2 * heap_.size()); }

void RectQueue::push(const SearchEntry& entry) {
    std::uint32_t slot;
    if (free_slots_.empty()) {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(entry);
    } else {
        slot = free_slots_.back();
        free_slots_.pop_back();
        slots_[slot] = entry;
    }
    if (size_ + 1 >= heap_.size()) grow();
    const Node node{total_order_key(entry.score), slot};
    std::size_t pos = ++size_;
    Node* h = heap_.data();
    while (pos > 1) {
        const std::size_t parent = pos / 2;
        if (!(h[parent].key < node.key)) break;
        h[pos] = h[parent];
        pos = parent;
    }
    h[pos] = node;
}

std::optional<SearchEntry> RectQueue::pop() {
    if (size_ == 0) return std::nullopt;
    Node* h = heap_.data();
    const Node top = h[1];
    const Node last = h[size_];
    const std::size_t end = --size_;
    if (end > 0) {
        // The last node goes in at the root, down to a leaf along the
        // larger child (the right one on ties), then back up while its
        // parent is smaller. The path is fetched a few levels ahead.
        const std::size_t capacity = heap_.size();
        std::size_t pos = 1;
        std::size_t child = 2;
        while (child < end) {
            if (16 * pos + 16 <= capacity) {
                __builtin_prefetch(&h[16 * pos]);
                __builtin_prefetch(&h[16 * pos + 8]);
            }
            if (!(h[child + 1].key < h[child].key)) ++child;
            h[pos] = h[child];
            pos = child;
            child = 2 * pos;
        }
        if (child == end) {
            h[pos] = h[child];
            pos = child;
        }
        while (pos > 1) {
            const std::size_t parent = pos / 2;
            if (!(h[parent].key < last.key)) break;
            h[pos] = h[parent];
            pos = parent;
        }
        h[pos] = last;
        // The next entry taken is the new root's: fetch it while this one is
        // worked on.
        __builtin_prefetch(&slots_[h[1].slot]);
    }
    free_slots_.push_back(top.slot);
    return slots_[top.slot];
}

void EmptyRectSearch::start(const PixelRect& page) {
    if (!(width_of(page) > 0 && height_of(page) > 0)) return;
    // A dense page queues about a hundred entries per obstacle before the
    // search ends; reserved pages that are never touched cost nothing.
    const std::size_t n = obstacles.size();
    queue.reserve(std::min<std::size_t>(128 * n + 64, std::size_t{1} << 20));
    stored_lists.reserve(std::min<std::size_t>(512 * n + 64, std::size_t{1} << 24));
    SearchEntry root;
    root.bounds = page;
    root.score = rect_score(page);
    root.source = SearchEntry::Source::all;
    queue.push(root);
}

float rect_score(const PixelRect& rect) {
    const std::int64_t w = width_of(rect);
    const std::int64_t h = height_of(rect);
    const float ratio = static_cast<float>(h) / static_cast<float>(w);
    float weight = 0.5f;
    // Well inside 1:8 .. 8:1 the logarithm is below 3 whatever its rounding;
    // only the rest needs it.
    if (!(ratio > 0.126f && ratio < 7.9f)) {
        const float a = std::fabs(std::log2(ratio));
        weight = a < 3.0f ? 0.5f : (a < 5.0f ? 1.5f : a);
    }
    return std::sqrt(weight * static_cast<float>(product(w, h)));
}

std::optional<PixelRect> next_empty_rect(EmptyRectSearch& search) {
    const auto& sorted = search.obstacles;
    auto& store = search.stored_lists;
    while (auto entry = search.queue.pop()) {
        const PixelRect b = entry->bounds;
        // This entry's obstacles, as positions in sorted order.
        auto& inside = search.scratch;
        inside.clear();
        switch (entry->source) {
            case SearchEntry::Source::all:
                inside.resize(sorted.size());
                for (std::uint32_t i = 0; i < inside.size(); ++i) inside[i] = i;
                break;
            case SearchEntry::Source::carried:
                for (std::size_t k = 0; k < entry->carried_count; ++k) {
                    const std::uint32_t i = entry->carried[k];
                    if (overlaps_inside(sorted[i], b)) inside.push_back(i);
                }
                break;
            case SearchEntry::Source::stored:
                for (std::uint32_t k = 0; k < entry->stored_count; ++k) {
                    const std::uint32_t i = store[entry->stored_first + k];
                    if (overlaps_inside(sorted[i], b)) inside.push_back(i);
                }
                break;
        }
        const std::size_t count = inside.size();
        const PixelRect pivot = count > 0 ? sorted[inside[count / 2]] : PixelRect{};

        if (count == 0) {
            // Neighbouring candidates tend to fail on the same result, so
            // that one is tried first.
            auto& found = search.found;
            std::size_t& hit = search.last_overlapped;
            bool overlaps = hit < found.size() && too_close(b, found[hit], search.max_overlap);
            for (std::size_t i = 0; i < found.size() && !overlaps; ++i) {
                if (i != hit && too_close(b, found[i], search.max_overlap)) {
                    overlaps = true;
                    hit = i;
                }
            }
            if (overlaps) continue;
            found.push_back(b);
            return b;
        }

        // Split around the pivot. It overlaps none of the four parts, so
        // each part holds fewer obstacles than this rectangle.
        const PixelRect parts[4] = {
            {b.left, b.top, b.right, pivot.top},       // above
            {b.left, b.top, pivot.left, b.bottom},     // left
            {b.left, pivot.bottom, b.right, b.bottom}, // below
            {pivot.right, b.top, b.right, b.bottom},   // right
        };
        bool keeps[4];
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            const std::int64_t w = width_of(parts[k]);
            const std::int64_t h = height_of(parts[k]);
            keeps[k] = w > 0 && h > 0 && w >= search.min_width && h >= search.min_height;
            any = any || keeps[k];
        }
        if (!any) continue;
        SearchEntry sub;
        if (count <= SearchEntry::max_carried && sorted.size() <= 65536) {
            sub.source = SearchEntry::Source::carried;
            sub.carried_count = static_cast<std::uint8_t>(count);
            for (std::size_t k = 0; k < count; ++k) sub.carried[k] = static_cast<std::uint16_t>(inside[k]);
        } else {
            sub.source = SearchEntry::Source::stored;
            sub.stored_first = static_cast<std::uint32_t>(store.size());
            sub.stored_count = static_cast<std::uint32_t>(count);
            store.insert(store.end(), inside.begin(), inside.end());
        }
        for (int k = 0; k < 4; ++k) {
            if (!keeps[k]) continue;
            sub.bounds = parts[k];
            sub.score = rect_score(parts[k]);
            search.queue.push(sub);
        }
    }
    return std::nullopt;
}

EmptyRectSearch start_empty_rect_search(const std::vector<WordBox>& words) {
    EmptyRectSearch search;
    if (words.empty()) return search;

    // Page rectangle, passing over NaN edges.
    float left = std::numeric_limits<float>::infinity(), top = left;
    float right = -left, bottom = -left;
    for (const auto& w : words) {
        const RectF r = bounding_rect(w);
        left = min_number(left, r.left);
        top = min_number(top, r.top);
        right = max_number(right, r.right);
        bottom = max_number(bottom, r.bottom);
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
            gaps.push_back(saturating_round<std::int32_t>(max_number(gap, 0.0f)));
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

    search.obstacles = std::move(obstacles);
    search.start(page);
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
