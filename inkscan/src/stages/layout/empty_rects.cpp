#include "stages/layout/empty_rects.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

// A queue node as one 64-bit value, for selecting between nodes with masks.
template <class Node>
std::uint64_t bits_of(const Node& n) {
    return std::bit_cast<std::uint64_t>(n);
}

template <class Node>
Node node_from(std::uint64_t bits) {
    return std::bit_cast<Node>(bits);
}

template <class Node>
std::int32_t key_of(std::uint64_t bits) {
    return node_from<Node>(bits).key;
}

}  // namespace

void RectQueue::reserve(std::size_t n) {
    if (n + 1 > capacity_) grow(n + 1);
}

void RectQueue::grow(std::size_t capacity) {
    std::unique_ptr<Node[], LineAlignedDelete> grown(
        static_cast<Node*>(::operator new(capacity * sizeof(Node), std::align_val_t{64})));
    if (size_ > 0) std::copy(heap_.get() + 1, heap_.get() + size_ + 1, grown.get() + 1);
    heap_ = std::move(grown);
    capacity_ = capacity;
}

void RectQueue::push(float score, std::uint32_t ref) {
    if (size_ + 1 >= capacity_) grow(std::max<std::size_t>(16, 2 * capacity_));
    const Node node{total_order_key(score), ref};
    std::size_t pos = ++size_;
    Node* h = heap_.get();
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
    Node* h = heap_.get();
    const Node top = h[1];
    const Node last = h[size_];
    const std::size_t end = --size_;
    if (end > 0) {
        // The last node goes in at the root, down to a leaf along the
        // larger child (the right one on ties), then back up while its
        // parent is smaller. Which child is larger is a coin toss, so it is
        // chosen without a branch, and the four nodes one level further
        // down are loaded before it is known which two of them count.
        std::size_t pos = 1;
        std::size_t child = 2;
        if (end >= 3) {
            // The selections are masks rather than conditional moves, which
            // the compiler would turn back into a branch.
            std::uint64_t left = bits_of(h[2]), right = bits_of(h[3]);
            while (2 * child + 3 <= end) {
                const Node* next = h + 2 * child;
                const std::uint64_t n0 = bits_of(next[0]), n1 = bits_of(next[1]);
                const std::uint64_t n2 = bits_of(next[2]), n3 = bits_of(next[3]);
                const std::uint64_t go_right = key_of<Node>(left) <= key_of<Node>(right) ? 1 : 0;
                const std::uint64_t mask = 0 - go_right;
                h[pos] = node_from<Node>((left & ~mask) | (right & mask));
                pos = child + go_right;
                left = (n0 & ~mask) | (n2 & mask);
                right = (n1 & ~mask) | (n3 & mask);
                child = 2 * pos;
            }
        }
        while (child < end) {
            child += static_cast<std::size_t>(h[child].key <= h[child + 1].key);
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

void RecordStore::reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto grown = std::make_unique_for_overwrite<Unit[]>(n);
    if (size_ > 0) std::copy(units_.get(), units_.get() + size_, grown.get());
    units_ = std::move(grown);
    capacity_ = n;
}

RecordStore::Unit* RecordStore::open_record(std::size_t list_units) {
    const std::size_t need = size_ + header + list_units + 3;
    if (need > capacity_) reserve(std::max(need, 2 * capacity_));
    return units_.get() + size_ + header;
}

namespace {

using Unit = RecordStore::Unit;

std::uint32_t get_u32(const Unit* at) {
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void put_u32(Unit* at, std::uint32_t v) { std::memcpy(at, &v, sizeof v); }

PixelRect get_rect(const Unit* at) {
    return {static_cast<std::int32_t>(get_u32(at)), static_cast<std::int32_t>(get_u32(at + 2)),
            static_cast<std::int32_t>(get_u32(at + 4)), static_cast<std::int32_t>(get_u32(at + 6))};
}

void put_rect(Unit* at, const PixelRect& r) {
    put_u32(at, static_cast<std::uint32_t>(r.left));
    put_u32(at + 2, static_cast<std::uint32_t>(r.top));
    put_u32(at + 4, static_cast<std::uint32_t>(r.right));
    put_u32(at + 6, static_cast<std::uint32_t>(r.bottom));
}

float get_f32(const Unit* at) { return std::bit_cast<float>(get_u32(at)); }

void put_f32(Unit* at, float v) { put_u32(at, std::bit_cast<std::uint32_t>(v)); }

// Places in a record.
constexpr std::size_t pivot_at = 8;
constexpr std::size_t count_at = 10;
constexpr std::size_t outcome_at = 12;
constexpr std::size_t scores_at = 14;  // of the queued parts
constexpr std::size_t links_at = 22;   // to the records of the parts taken
// The outcome: the parts queued, one bit each, and whether the list is the
// page's, every obstacle.
constexpr Unit parts_mask = 0x0F;
constexpr Unit whole_page = 0x10;

}  // namespace

std::uint32_t TakenRects::hash(const PixelRect& r) {
    std::uint64_t h = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.left)) << 32) |
                      static_cast<std::uint32_t>(r.top);
    h *= 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.right)) << 32) |
         static_cast<std::uint32_t>(r.bottom);
    h *= 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::uint32_t>(h >> 32);
}

std::optional<std::uint32_t> TakenRects::find(std::uint32_t h, const PixelRect& r, const RecordStore& records) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.record == 0) return std::nullopt;
        if (slot.hash == h && get_rect(records.data() + (slot.record - 1)) == r) return slot.record - 1;
    }
}

void TakenRects::insert(std::uint32_t h, std::uint32_t record) {
    if (2 * (count_ + 1) > slots_.size()) grow(2 * slots_.size());
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].record != 0) i = (i + 1) & mask;
    slots_[i] = Slot{h, record + 1};
    ++count_;
}

void TakenRects::reserve(std::size_t n) {
    if (2 * n > slots_.size()) grow(std::bit_ceil(2 * n));
}

void TakenRects::grow(std::size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.record == 0) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].record != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void EmptyRectSearch::start(const PixelRect& rect) {
    if (!(width_of(rect) > 0 && height_of(rect) > 0)) return;
    // A dense page queues about a hundred entries per obstacle before the
    // search ends and takes some ten different rectangles per obstacle, of
    // about 40 units of record each; reserved pages that are never touched
    // cost nothing.
    const std::size_t n = obstacles.size();
    queue.reserve(std::min<std::size_t>(128 * n + 64, std::size_t{1} << 20));
    records.reserve(std::min<std::size_t>(1024 * n + 64, std::size_t{1} << 26));
    taken.reserve(std::min<std::size_t>(16 * n + 64, std::size_t{1} << 17));
    page = rect;
    wide_positions = n > 65536;
    sides.resize(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        sides[i] = obstacles[i].top;
        sides[n + i] = obstacles[i].left;
        sides[2 * n + i] = obstacles[i].bottom;
        sides[3 * n + i] = obstacles[i].right;
    }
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

// Positions in a record's list: one unit each, or two when there are more
// obstacles than a unit can count.
template <bool wide>
struct Positions {
    static constexpr std::size_t units = wide ? 2 : 1;
    static std::uint32_t get(const Unit* list, std::size_t k) {
        if constexpr (wide) {
            return get_u32(list + 2 * k);
        } else {
            return list[k];
        }
    }
    static void put(Unit* list, std::size_t k, std::uint32_t pos) {
        if constexpr (wide) {
            put_u32(list + 2 * k, pos);
        } else {
            list[k] = static_cast<Unit>(pos);
        }
    }
};

// Records are addressed by their place with the part in the two low bits,
// so the store may grow to 2^32 units; a search that large has long
// outgrown any page.
constexpr std::size_t max_record_units = std::size_t{1} << 32;

// Queues the parts of the entry of record `at` that its outcome names,
// with the scores its record keeps.
void queue_parts(EmptyRectSearch& search, std::uint32_t at) {
    const Unit* record = search.records.data() + at;
    const Unit parts = record[outcome_at];
    for (std::uint32_t k = 0; k < 4; ++k) {
        if (parts & (1u << k)) search.queue.push(get_f32(record + scores_at + 2 * k), at + k);
    }
}

// Picks from the list of `parent` those obstacles that overlap its part
// `part`, `b`, into `out`; returns how many. An obstacle of a split entry's
// list overlaps that entry, so only the side the part was cut off on needs
// a look: above the pivot's top, left of its left, below its bottom, right
// of its right. The page's list holds every obstacle, overlapping or not.
template <class P>
std::size_t pick_obstacles(const EmptyRectSearch& search, const Unit* parent, std::uint32_t part, const PixelRect& b,
                           Unit* out) {
    const std::uint32_t parent_count = get_u32(parent + count_at);
    const Unit* list = parent + RecordStore::header;
    std::size_t count = 0;
    if (parent[outcome_at] & whole_page) {
        const auto& sorted = search.obstacles;
        for (std::uint32_t k = 0; k < parent_count; ++k) {
            const std::uint32_t i = P::get(list, k);
            P::put(out, count, i);
            count += overlaps_inside(sorted[i], b) ? 1 : 0;
        }
        return count;
    }
    const std::int32_t* side = search.sides.data() + part * search.obstacles.size();
    const PixelRect pivot = search.obstacles[get_u32(parent + pivot_at)];
    if (part < 2) {
        const std::int32_t limit = part == 0 ? pivot.top : pivot.left;
        for (std::uint32_t k = 0; k < parent_count; ++k) {
            const std::uint32_t i = P::get(list, k);
            P::put(out, count, i);
            count += side[i] < limit ? 1 : 0;
        }
    } else {
        const std::int32_t limit = part == 2 ? pivot.bottom : pivot.right;
        for (std::uint32_t k = 0; k < parent_count; ++k) {
            const std::uint32_t i = P::get(list, k);
            P::put(out, count, i);
            count += side[i] > limit ? 1 : 0;
        }
    }
    return count;
}

// What a link says of a part that needs nothing more: an entry with no part
// large enough, or a candidate taken before. That one was returned then or
// ruled out by a result, and a result rules out a candidate equal to it
// (the overlap ratio is 1) unless the overlap limit is above 1.
constexpr std::uint32_t link_done = 0xFFFFFFFFu;

std::uint32_t link_to(const EmptyRectSearch& search, std::uint32_t at) {
    const Unit* record = search.records.data() + at;
    if ((record[outcome_at] & parts_mask) != 0) return at + 1;
    const bool candidate = get_u32(record + count_at) == 0;
    return candidate && !(1.0f >= search.max_overlap) ? at + 1 : link_done;
}

bool is_candidate(const EmptyRectSearch& search, std::uint32_t at) {
    return get_u32(search.records.data() + at + count_at) == 0;
}

template <bool wide>
std::optional<PixelRect> search_next(EmptyRectSearch& search) {
    using P = Positions<wide>;
    const auto& sorted = search.obstacles;
    auto& records = search.records;
    while (auto ref = search.queue.pop()) {
        // Fetch what is likely taken next while this entry is worked on.
        for (std::size_t i = 1; i <= std::min<std::size_t>(search.queue.size(), 3); ++i) {
            const std::uint32_t next = search.queue.ref_at(i);
            if (next == EmptyRectSearch::page_ref) continue;
            const Unit* record = records.data() + (next >> 2) * 4;
            __builtin_prefetch(record);
            __builtin_prefetch(record + RecordStore::header - 1);
        }

        // This entry's rectangle, and whether it was taken before: the
        // parent's link for this part tells once it is known.
        PixelRect b;
        std::size_t parent = 0;
        const std::uint32_t part = *ref & 3;
        if (*ref == EmptyRectSearch::page_ref) {
            b = search.page;
        } else {
            parent = (*ref >> 2) * 4;
            Unit* record = records.data() + parent;
            const std::uint32_t link = get_u32(record + links_at + 2 * part);
            if (link == link_done) continue;
            if (link != 0) {
                if (is_candidate(search, link - 1)) {
                    b = get_rect(records.data() + (link - 1));
                    if (overlaps_found(search, b)) continue;
                    search.found.push_back(b);
                    return b;
                }
                queue_parts(search, link - 1);
                continue;
            }
            b = part_of(get_rect(record), sorted[get_u32(record + pivot_at)], part);
        }
        const std::uint32_t key = TakenRects::hash(b);
        if (const auto earlier = search.taken.find(key, b, records)) {
            if (*ref != EmptyRectSearch::page_ref) {
                put_u32(records.data() + parent + links_at + 2 * part, link_to(search, *earlier));
            }
            if (is_candidate(search, *earlier) && !(1.0f >= search.max_overlap)) {
                if (overlaps_found(search, b)) continue;
                search.found.push_back(b);
                return b;
            }
            queue_parts(search, *earlier);
            continue;
        }

        // Its obstacles go where its record's list begins.
        const std::size_t at = records.size();
        if (at + RecordStore::header + sorted.size() * P::units + 3 > max_record_units) return std::nullopt;
        std::size_t count = 0;
        Unit* inside = nullptr;
        if (*ref == EmptyRectSearch::page_ref) {
            count = sorted.size();
            inside = records.open_record(count * P::units);
            for (std::uint32_t i = 0; i < count; ++i) P::put(inside, i, i);
        } else {
            const std::uint32_t parent_count = get_u32(records.data() + parent + count_at);
            inside = records.open_record(parent_count * P::units);
            count = pick_obstacles<P>(search, records.data() + parent, part, b, inside);
        }
        Unit* record = records.data() + at;
        put_rect(record, b);
        put_u32(record + count_at, static_cast<std::uint32_t>(count));
        put_u32(record + pivot_at, 0);
        for (std::uint32_t k = 0; k < 4; ++k) put_u32(record + links_at + 2 * k, 0);
        const auto remember = [&] {
            search.taken.insert(key, static_cast<std::uint32_t>(at));
            if (*ref != EmptyRectSearch::page_ref) {
                put_u32(records.data() + parent + links_at + 2 * part, link_to(search, static_cast<std::uint32_t>(at)));
            }
        };

        if (count == 0) {
            record[outcome_at] = 0;
            records.commit(0);
            remember();
            if (overlaps_found(search, b)) continue;
            search.found.push_back(b);
            return b;
        }

        // Split around the pivot. It overlaps none of the four parts, so
        // each part holds fewer obstacles than this rectangle.
        const std::uint32_t pivot_pos = P::get(inside, count / 2);
        const PixelRect pivot = sorted[pivot_pos];
        Unit parts = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            const PixelRect p = part_of(b, pivot, k);
            const std::int64_t w = width_of(p);
            const std::int64_t h = height_of(p);
            if (w > 0 && h > 0 && w >= search.min_width && h >= search.min_height) {
                parts |= static_cast<Unit>(1u << k);
                put_f32(record + scores_at + 2 * k, rect_score(p));
            }
        }
        put_u32(record + pivot_at, pivot_pos);
        record[outcome_at] = static_cast<Unit>(parts | (*ref == EmptyRectSearch::page_ref ? whole_page : 0));
        // Only an entry with parts in the queue needs its list kept.
        records.commit(parts != 0 ? count * P::units : 0);
        remember();
        queue_parts(search, static_cast<std::uint32_t>(at));
    }
    return std::nullopt;
}

}  // namespace

std::optional<PixelRect> next_empty_rect(EmptyRectSearch& search) {
    return search.wide_positions ? search_next<true>(search) : search_next<false>(search);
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
