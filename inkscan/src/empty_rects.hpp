#pragma once
// Column and block separators: a best-first search for large empty
// rectangles between the words, whose middle lines layout analysis must
// not cross.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "layout_analysis.hpp"
#include "word_box.hpp"

namespace inkscan {

// One rectangle still to be searched. Its obstacles are those of the
// rectangle it was split from that overlap it by more than 0 on both axes,
// in the order of the sorted obstacle list; the page rectangle the search
// starts with holds every obstacle. Lists are narrowed when an entry is
// taken from the queue, not when it is queued, since most entries never
// are: an entry refers to its parent's list, carried along when short and
// kept in the search's list store otherwise.
struct SearchEntry {
    static constexpr int max_carried = 8;
    enum class Source : std::uint8_t { all, carried, stored };

    PixelRect bounds;
    float score = 0.0f;
    Source source = Source::stored;
    std::uint8_t carried_count = 0;
    std::array<std::uint16_t, max_carried> carried{};  // positions in the sorted list
    std::uint32_t stored_first = 0;                     // the parent's list in the store
    std::uint32_t stored_count = 0;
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
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // Makes room for `n` entries up front, so the queue does not copy
    // itself while it grows.
    void reserve(std::size_t n);

private:
    struct Node {
        std::int32_t key;  // the score, ordered as an integer
        std::uint32_t slot;
    };
    // Nodes in cache lines of their own, so that the node arrays of a level
    // can be fetched ahead of the sifting.
    template <class T>
    struct LineAligned {
        using value_type = T;
        LineAligned() = default;
        template <class U>
        LineAligned(const LineAligned<U>&) {}
        T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
        void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{64}); }
        friend bool operator==(const LineAligned&, const LineAligned&) { return true; }
    };
    void grow();

    // The heap from index 1: node i has its children at 2i and 2i + 1, so
    // two siblings share a cache line and so do the eight descendants three
    // levels down.
    std::vector<Node, LineAligned<Node>> heap_ = std::vector<Node, LineAligned<Node>>(16);
    std::size_t size_ = 0;
    std::vector<SearchEntry> slots_;
    std::vector<std::uint32_t> free_slots_;
};

struct EmptyRectSearch {
    RectQueue queue;
    std::uint32_t min_width = 0;
    std::uint32_t min_height = 0;
    std::vector<PixelRect> found;
    float max_overlap = 0.5f;
    std::vector<PixelRect> obstacles;  // every obstacle, sorted

    // Queues `page` as the starting entry holding every obstacle, unless it
    // is empty.
    void start(const PixelRect& page);

    // Working state of next_empty_rect.
    std::vector<std::uint32_t> stored_lists;  // obstacle lists of split entries, as positions
    std::vector<std::uint32_t> scratch;
    std::size_t last_overlapped = 0;  // the result that discarded the last candidate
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
