#pragma once
// Column and block separators: a best-first search for large empty
// rectangles between the words, whose middle lines layout analysis must
// not cross.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "layout_analysis.hpp"
#include "word_box.hpp"

namespace inkscan {

// A binary max-heap of search entries by score (scores in the total order
// of floats). Entries of equal score leave in the order the heap's sifting
// gives, which decides between overlapping candidates. The heap holds each
// entry's score key and a reference to what the entry is, so sifting moves
// 8 bytes.
class RectQueue {
public:
    void push(float score, std::uint32_t ref);
    // Removes the entry with the highest score and returns its reference.
    std::optional<std::uint32_t> pop();
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // Makes room for `n` entries up front, so the queue does not copy
    // itself while it grows.
    void reserve(std::size_t n);
    // The reference of the i-th node in heap order (1 is the root), for
    // fetching ahead what is taken next; i must be at most size().
    std::uint32_t ref_at(std::size_t i) const { return heap_[i].ref; }

private:
    struct Node {
        std::int32_t key;  // the score, ordered as an integer
        std::uint32_t ref;
    };
    // Nodes in cache lines of their own, so that the nodes of a level can be
    // fetched ahead of the sifting.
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

    // The heap from index 1: node i has its children at 2i and 2i + 1, so
    // two siblings share a cache line and so do the eight descendants three
    // levels down.
    std::vector<Node, LineAligned<Node>> heap_ = std::vector<Node, LineAligned<Node>>(16);
    std::size_t size_ = 0;
};

// Split records, each starting on a multiple of 4 words: the rectangle and
// the pivot (4 words each), the obstacle count and the obstacles' positions
// in the sorted list. Growing never clears the new room: a record is
// written in place before it is committed.
class SplitStore {
public:
    static constexpr std::size_t header = 9;  // rectangle, pivot, count

    std::size_t size() const { return size_; }
    const std::uint32_t* data() const { return words_.get(); }
    std::uint32_t* data() { return words_.get(); }
    void reserve(std::size_t n);
    // Room after the committed records for one of up to `count` obstacles;
    // returns where its list goes. Pointers into the store taken before
    // may no longer be valid.
    std::uint32_t* open_record(std::size_t count);
    // Commits the record opened at the end, of `count` obstacles.
    void commit(std::size_t count) { size_ += (header + count + 3) / 4 * 4; }

private:
    std::unique_ptr<std::uint32_t[]> words_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The search. Each queued entry is a rectangle with the obstacles that
// overlap it by more than 0 on both axes, in the order of the sorted
// obstacle list; the page rectangle it starts with holds every obstacle.
// An entry is kept as a reference to the split that made it: the split
// entry's rectangle, pivot and obstacle list, recorded once for its up to
// four parts. An entry's own list is picked from that list when the entry is
// taken from the queue, since most entries never are.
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

    // The reference of the starting entry; any other is its split record's
    // place in `splits` (a multiple of 4) plus the part, 0 to 3.
    static constexpr std::uint32_t page_ref = 0xFFFFFFFFu;

    // Working state of next_empty_rect.
    PixelRect page;
    SplitStore splits;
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
