#pragma once
// Column and block separators: a best-first search for large empty
// rectangles between the words, whose middle lines layout analysis must
// not cross.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "stages/layout/layout_analysis.hpp"
#include "stages/detection/word_box.hpp"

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
    struct LineAlignedDelete {
        void operator()(Node* p) const { ::operator delete(p, std::align_val_t{64}); }
    };
    void grow(std::size_t capacity);

    // The heap from index 1: node i has its children at 2i and 2i + 1, so
    // two siblings share a cache line and so do the four nodes below them.
    // Nodes past the last are never read, so new room is not cleared.
    std::unique_ptr<Node[], LineAlignedDelete> heap_;
    std::size_t capacity_ = 0;  // nodes, index 0 unused
    std::size_t size_ = 0;
};

// Records of the entries taken from the queue so far, in 16-bit units,
// each starting on a multiple of 4 units. A 32-unit header: the entry's
// rectangle (8 units), the position of its pivot in the sorted obstacle
// list (2), its obstacle count (2), what became of it (1: the parts queued,
// and whether the list is the page's, every obstacle), 1 spare, the scores
// of the parts queued (2 each), the links to the records of the parts once
// taken (2 each), 2 spare. Then, for an entry whose parts were queued, the
// positions of its obstacles, 1 unit each when there are at most 65,536
// obstacles, else 2. Growing never clears the new room: a record is
// written in place before it is committed.
class RecordStore {
public:
    using Unit = std::uint16_t;
    static constexpr std::size_t header = 32;

    std::size_t size() const { return size_; }
    const Unit* data() const { return units_.get(); }
    Unit* data() { return units_.get(); }
    void reserve(std::size_t n);
    // Room after the committed records for one with up to `list_units`
    // units of positions; returns where they go. Pointers into the store
    // taken before may no longer be valid.
    Unit* open_record(std::size_t list_units);
    // Commits the record opened at the end, its positions taking
    // `list_units`.
    void commit(std::size_t list_units) { size_ += (header + list_units + 3) / 4 * 4; }

private:
    std::unique_ptr<Unit[]> units_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The rectangles taken from the queue so far, each with its record. Many
// rectangles are queued again and again (splitting around one obstacle and
// then another gives the same part as the other way round); a rectangle
// taken a second time has the same obstacles and so comes to the same: the
// same parts, or a candidate that an earlier result now rules out.
class TakenRects {
public:
    static std::uint32_t hash(const PixelRect& r);
    // The place of the record of `r` (hash `h`) in `records`, or none.
    std::optional<std::uint32_t> find(std::uint32_t h, const PixelRect& r, const RecordStore& records) const;
    void insert(std::uint32_t h, std::uint32_t record);
    // Makes room for `n` rectangles up front.
    void reserve(std::size_t n);

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t record = 0;  // place + 1; 0 is empty
    };
    void grow(std::size_t size);  // a power of two
    std::vector<Slot> slots_ = std::vector<Slot>(64);
    std::size_t count_ = 0;
};

// The search. Each queued entry is a rectangle with the obstacles that
// overlap it by more than 0 on both axes, in the order of the sorted
// obstacle list; the page rectangle it starts with holds every obstacle.
// An entry is kept as a reference to the record of the entry it was split
// from and which of its four parts it is. Its own obstacles are picked
// from that entry's list when it is first taken from the queue, since most
// entries never are; once a part is taken, its parent's record links to
// what became of it.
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

    // The reference of the starting entry; any other is the place of the
    // record it was split from (a multiple of 4 units) plus the part, 0 to 3.
    static constexpr std::uint32_t page_ref = 0xFFFFFFFFu;

    // Working state of next_empty_rect.
    PixelRect page;
    // Whether positions in the records take 2 units: more obstacles than 1
    // unit counts. Set by start().
    bool wide_positions = false;
    RecordStore records;
    TakenRects taken;
    // The obstacles' tops, lefts, bottoms and rights, one after the other:
    // the sides parts are cut off by.
    std::vector<std::int32_t> sides;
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
