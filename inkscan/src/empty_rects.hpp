#pragma once
// Column and block separators: a best-first search for large empty
// rectangles between the words, whose middle lines layout analysis must
// not cross.

#include <cstdint>
#include <optional>
#include <vector>

#include "layout_analysis.hpp"
#include "word_box.hpp"

namespace inkscan {

// One rectangle still to be searched, with the obstacles inside it in the
// order of the sorted obstacle list.
struct SearchEntry {
    std::vector<PixelRect> obstacles;
    PixelRect bounds;
    float score = 0.0f;
};

// A binary max-heap of search entries by score (scores in the total order
// of floats). Entries of equal score leave in the order the heap's sifting
// gives, which decides between overlapping candidates.
class RectQueue {
public:
    void push(SearchEntry entry);
    // Removes and returns the entry with the highest score.
    std::optional<SearchEntry> pop();
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }

private:
    std::vector<SearchEntry> heap_;
};

struct EmptyRectSearch {
    RectQueue queue;
    std::uint32_t min_width = 0;
    std::uint32_t min_height = 0;
    std::vector<PixelRect> found;
    float max_overlap = 0.5f;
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
