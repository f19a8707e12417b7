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
}

void RectQueue::push(float score, std::uint32_t ref) {
    if (size_ + 1 >= heap_.size()) heap_.resize(2 * heap_.size());
    const Node node{total_order_key(score), ref};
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

std::optional<std::uint32_t> RectQueue::pop() {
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
    }
    return top.ref;
}

void SplitStore::reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto grown = std::make_unique_for_overwrite<std::uint32_t[]>(n);
    if (size_ > 0) std::copy(words_.get(), words_.get() + size_, grown.get());
    words_ = std::move(grown);
    capacity_ = n;
}

std::uint32_t* SplitStore::open_record(std::size_t count) {
    const std::size_t need = size_ + header + count + 3;
    if (need > capacity_) reserve(std::max(need, 2 * capacity_));
    return words_.get() + size_ + header;
}

void EmptyRectSearch::start(const PixelRect& rect) {
    if (!(width_of(rect) > 0 && height_of(rect) > 0)) return;
    // A dense page queues about a hundred entries per obstacle before the
    // search ends, and records about half as many splits with a few dozen
    // obstacles each; reserved pages that are never touched cost nothing.
    const std::size_t n = obstacles.size();
    queue.reserve(std::min<std::size_t>(128 * n + 64, std::size_t{1} << 20));
    splits.reserve(std::min<std::size_t>(1024 * n + 64, std::size_t{1} << 24));
    page = rect;
    queue.push(rect_score(rect), page_ref);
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

namespace {

// Whether a candidate overlaps one of the results so far by too much.
// Neighbouring candidates tend to fail on the same result, so that one is
// tried first.
bool overlaps_found(EmptyRectSearch& search, const PixelRect& b) {
    const auto& found = search.found;
    std::size_t& hit = search.last_overlapped;
    if (hit < found.size() && too_close(b, found[hit], search.max_overlap)) return true;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i != hit && too_close(b, found[i], search.max_overlap)) {
            hit = i;
            return true;
        }
    }
    return false;
}

// The four parts of a rectangle split around a pivot, in the order they are
// queued: above, left, below, right.
PixelRect part_of(const PixelRect& b, const PixelRect& pivot, std::uint32_t part) {
    switch (part) {
        case 0: return {b.left, b.top, b.right, pivot.top};
        case 1: return {b.left, b.top, pivot.left, b.bottom};
        case 2: return {b.left, pivot.bottom, b.right, b.bottom};
        default: return {pivot.right, b.top, b.right, b.bottom};
    }
}

PixelRect rect_at(const std::uint32_t* words) {
    return {static_cast<std::int32_t>(words[0]), static_cast<std::int32_t>(words[1]),
            static_cast<std::int32_t>(words[2]), static_cast<std::int32_t>(words[3])};
}

void put_rect(std::uint32_t* words, const PixelRect& r) {
    words[0] = static_cast<std::uint32_t>(r.left);
    words[1] = static_cast<std::uint32_t>(r.top);
    words[2] = static_cast<std::uint32_t>(r.right);
    words[3] = static_cast<std::uint32_t>(r.bottom);
}

constexpr std::size_t record_header = SplitStore::header;
// Records are addressed by their place with the part in the two low bits,
// so the store may grow to 2^32 words; a search that large has long
// outgrown any page.
constexpr std::size_t max_split_words = std::size_t{1} << 32;

}  // namespace

std::optional<PixelRect> next_empty_rect(EmptyRectSearch& search) {
    const auto& sorted = search.obstacles;
    auto& splits = search.splits;
    while (auto ref = search.queue.pop()) {
        // Fetch what is likely taken next while this entry is worked on.
        for (std::size_t i = 1; i <= std::min<std::size_t>(search.queue.size(), 3); ++i) {
            const std::uint32_t next = search.queue.ref_at(i);
            if (next == EmptyRectSearch::page_ref) continue;
            const std::uint32_t* record = splits.data() + (next >> 2) * 4;
            __builtin_prefetch(record);
            __builtin_prefetch(record + 16);
        }

        // This entry's rectangle and obstacles. The obstacles go where the
        // entry's own split record would begin, so that a split only has to
        // write its header.
        PixelRect b;
        const std::size_t at = splits.size();
        std::size_t count = 0;
        std::uint32_t* inside = nullptr;
        if (*ref == EmptyRectSearch::page_ref) {
            b = search.page;
            count = sorted.size();
            inside = splits.open_record(count);
            for (std::uint32_t i = 0; i < count; ++i) inside[i] = i;
        } else {
            const std::size_t from = (*ref >> 2) * 4;
            const std::uint32_t parent_count = splits.data()[from + 8];
            inside = splits.open_record(parent_count);
            const std::uint32_t* record = splits.data() + from;
            b = part_of(rect_at(record), rect_at(record + 4), *ref & 3);
            const std::uint32_t* list = record + record_header;
            for (std::uint32_t k = 0; k < parent_count; ++k) {
                const std::uint32_t i = list[k];
                inside[count] = i;
                count += overlaps_inside(sorted[i], b) ? 1 : 0;
            }
        }

        if (count == 0) {
            if (overlaps_found(search, b)) continue;
            search.found.push_back(b);
            return b;
        }

        // Split around the pivot. It overlaps none of the four parts, so
        // each part holds fewer obstacles than this rectangle.
        const PixelRect pivot = sorted[inside[count / 2]];
        bool keeps[4];
        bool any = false;
        for (std::uint32_t k = 0; k < 4; ++k) {
            const PixelRect part = part_of(b, pivot, k);
            const std::int64_t w = width_of(part);
            const std::int64_t h = height_of(part);
            keeps[k] = w > 0 && h > 0 && w >= search.min_width && h >= search.min_height;
            any = any || keeps[k];
        }
        if (!any) continue;

        const std::size_t words = (record_header + count + 3) / 4 * 4;
        if (at + words > max_split_words) return std::nullopt;
        std::uint32_t* record = splits.data() + at;
        put_rect(record, b);
        put_rect(record + 4, pivot);
        record[8] = static_cast<std::uint32_t>(count);
        splits.commit(count);
        for (std::uint32_t k = 0; k < 4; ++k) {
            if (keeps[k]) search.queue.push(rect_score(part_of(b, pivot, k)), static_cast<std::uint32_t>(at + k));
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
