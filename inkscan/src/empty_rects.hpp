#pragma once
// Column and block separators: a best-first search for large empty
// rectangles between the words, whose middle lines layout analysis must
// not cross.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "layout_analysis.hpp"
#include "word_box.hpp"

namespace inkscan {

// One rectangle still to be searched. Its obstacles are, for the page
// rectangle the search starts with, every obstacle of the search, and for
// every rectangle split off later, the obstacles overlapping it by more
// than 0 on both axes. Since a split-off part lies inside the rectangle it
// was split from, that is the same as narrowing the parent's list down to
// the part. Near the leaves of the search, where lists are short, an entry
// carries its parent's list (positions in the sorted obstacle list) and
// narrows it when taken; otherwise the obstacles are looked up again.
struct SearchEntry {
    static constexpr int max_carried = 8;

    PixelRect bounds;
    float score = 0.0f;
    bool holds_all = false;        // the starting page entry
    std::int8_t carried = -1;      // length of `parent_list`, or -1 when not carried
    std::array<std::uint16_t, max_carried> parent_list{};
};

// A binary max-heap of search entries by score (scores in the total order
// of floats). Entries of equal score leave in the order the heap's sifting
// gives, which decides between overlapping candidates. The heap itself
// holds each entry's score key and storage slot, so sifting moves 8 bytes.
class RectQueue {
public:
    void push(const SearchEntry& entry);
    // Removes and returns the entry with the highest score.
    std::optional<SearchEntry> pop();
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    // Makes room for `n` entries up front, so the queue does not copy
    // itself while it grows.
    void reserve(std::size_t n);

private:
    struct Node {
        std::int32_t key;  // the score, ordered as an integer
        std::uint32_t slot;
    };
    std::vector<Node> heap_;
    std::vector<SearchEntry> slots_;
    std::vector<std::uint32_t> free_slots_;
};

// The obstacles of a search in their sorted order, with a bucket grid to
// find those inside a rectangle quickly.
class ObstacleSet {
public:
    ObstacleSet() = default;
    explicit ObstacleSet(std::vector<PixelRect> sorted);

    const std::vector<PixelRect>& all() const { return sorted_; }
    // Appends to `out` the positions (in sorted order, in no particular
    // order themselves) of the obstacles overlapping `r` by more than 0 on
    // both axes.
    void collect_inside(const PixelRect& r, std::vector<std::uint32_t>& out) const;

private:
    std::vector<PixelRect> sorted_;
    std::int64_t origin_x_ = 0, origin_y_ = 0, cell_ = 1;
    std::int64_t cols_ = 0, rows_ = 0;
    std::int64_t reach_x_ = 0, reach_y_ = 0;   // largest width and height in the grid
    std::vector<std::uint32_t> cell_start_;    // per cell, where its positions start in cell_items_
    std::vector<std::uint32_t> cell_items_;
    std::vector<std::uint32_t> large_;         // obstacles too large for the grid, always tested
};

struct EmptyRectSearch {
    RectQueue queue;
    std::uint32_t min_width = 0;
    std::uint32_t min_height = 0;
    std::vector<PixelRect> found;
    float max_overlap = 0.5f;
    ObstacleSet obstacles;

    // Queues `page` as the starting entry holding every obstacle, unless it
    // is empty.
    void start(const PixelRect& page);

    // Working state of next_empty_rect.
    std::size_t last_overlapped = 0;  // the result that discarded the last candidate
    std::vector<std::uint32_t> scratch;
};

// The most separators kept per image.
inline constexpr std::size_t max_separators = 80;

// sqrt(weight * area), the weight growing with the aspect ratio: 0.5 below
// 8:1, 1.5 below 32:1, else |log2(h / w)|.
float rect_score(const PixelRect& rect);

// The next empty rectangle of the search, or nothing when it is exhausted.
std::optional<PixelRect> next_empty_rect(EmptyRectSearch& search);

// The search over the words' page: its thresholds (three times the median
// gap between neighbouring words of a line, or 30 without any gap; three
// times a typical word height) and one entry holding the page rectangle
// with every word's obstacle, unless the page is empty.
EmptyRectSearch start_empty_rect_search(const std::vector<WordBox>& words);

struct Separators {
    std::vector<Segment> vertical;    // column separators, for line assembly
    std::vector<Segment> horizontal;  // block separators, for block grouping
};

// Searches the empty rectangles between the words (at most 80) and returns
// a vertical and a horizontal segment through the middle of each, in the
// order found. No words, no separators.
Separators find_separators(const std::vector<WordBox>& words);

}  // namespace inkscan
