#include "stages/layout/empty_rects.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "layout_fixtures.hpp"

namespace inkscan {

// Rectangles as (left, top, right, bottom) in failure messages.
void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using testing::word;

TEST(RectScore, WeighsByAspectRatio) {
    struct Case {
        int w, h;
        float score;
    } cases[] = {
        {20, 320, std::sqrt(1.5f * 6400)},                  // 16:1, about 97.98
        {80, 80, std::sqrt(0.5f * 6400)},                   // about 56.57
        {10, 400, std::sqrt(std::log2(40.0f) * 4000)},      // weight 5.32
        {400, 10, std::sqrt(std::log2(40.0f) * 4000)},      // either way round
        {10, 300, std::sqrt(1.5f * 3000)},                  // a about 4.91: weight 1.5
        {100, 100, std::sqrt(0.5f * 10000)},
        {10, 80, std::sqrt(1.5f * 800)},                    // a = 3 exactly: weight 1.5
        {10, 79, std::sqrt(0.5f * 790)},
        {1, 32, std::sqrt(5.0f * 32)},                      // a = 5 exactly: weight a
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(rect_score({0, 0, c.w, c.h}), c.score) << c.w << "x" << c.h;
    }
    EXPECT_GT(rect_score({0, 0, 20, 320}), rect_score({0, 0, 80, 80}));
}

std::vector<std::uint32_t> drain(RectQueue& q) {
    std::vector<std::uint32_t> ids;
    while (auto ref = q.pop()) ids.push_back(*ref);
    return ids;
}

TEST(RectQueue, PopsHighestFirstAndEqualScoresInSiftingOrder) {
    struct Case {
        const char* name;
        std::vector<float> scores;  // pushed in order, id = index
        std::vector<std::uint32_t> popped;
    } cases[] = {
        {"distinct", {1, 5, 3, 4, 2}, {1, 3, 2, 4, 0}},
        // Removing the root moves the last entry down along the right child
        // on ties, so four equal entries leave as 0, 2, 1, 3.
        {"four equal", {7, 7, 7, 7}, {0, 2, 1, 3}},
        {"three equal", {7, 7, 7}, {0, 1, 2}},
        {"six equal", {1, 1, 1, 1, 1, 1}, {0, 2, 5, 4, 1, 3}},
        {"ties below a larger root", {9, 4, 4, 4, 4}, {0, 2, 4, 1, 3}},
        {"infinities and zeros", {0.0f, std::numeric_limits<float>::infinity(), -0.0f}, {1, 0, 2}},
    };
    for (const auto& c : cases) {
        RectQueue q;
        for (std::size_t i = 0; i < c.scores.size(); ++i) q.push(c.scores[i], static_cast<std::uint32_t>(i));
        EXPECT_EQ(drain(q), c.popped) << c.name;
    }
}

TEST(NextEmptyRect, DiscardsCandidatesOverlappingEarlierResults) {
    struct Case {
        const char* name;
        PixelRect earlier, candidate;
        bool returned;
    } cases[] = {
        {"half of the common bounding box", {0, 0, 10, 10}, {0, 0, 10, 20}, false},
        {"0.49 of it", {0, 0, 49, 100}, {0, 0, 100, 100}, true},
        {"a third of it", {0, 0, 10, 10}, {5, 0, 15, 10}, true},
        // Apart on both axes: -200 x -200 over 220 x 220, about 0.83.
        {"apart on both axes", {0, 0, 10, 10}, {210, 210, 220, 220}, false},
        {"apart on one axis", {0, 0, 10, 10}, {210, 0, 220, 10}, true},
    };
    for (const auto& c : cases) {
        EmptyRectSearch search;
        search.found = {c.earlier};
        search.start(c.candidate);  // no obstacles: the candidate itself
        const auto got = next_empty_rect(search);
        EXPECT_EQ(got.has_value(), c.returned) << c.name;
        EXPECT_EQ(search.found.size(), c.returned ? 2u : 1u) << c.name;
        EXPECT_FALSE(next_empty_rect(search).has_value()) << c.name;
    }
}

TEST(NextEmptyRect, SplitsAroundTheMiddleObstacle) {
    // One obstacle in the middle of a 100 x 100 page: above, left, below,
    // right, all 40 wide or high, score equally; the heap gives them back as
    // above, below, left, right, and each overlaps the earlier ones by less
    // than half.
    EmptyRectSearch search;
    search.min_width = 10;
    search.min_height = 10;
    const PixelRect page{0, 0, 100, 100};
    search.obstacles = {{40, 40, 60, 60}};
    search.start(page);
    std::vector<PixelRect> got;
    while (auto r = next_empty_rect(search)) got.push_back(*r);
    EXPECT_EQ(got, (std::vector<PixelRect>{{0, 0, 100, 40}, {0, 60, 100, 100}, {0, 0, 40, 100}, {60, 0, 100, 100}}));

    // Parts narrower than min_width or lower than min_height are skipped.
    EmptyRectSearch strict;
    strict.min_width = 41;
    strict.min_height = 10;
    strict.obstacles = {{40, 40, 60, 60}};
    strict.start(page);
    got.clear();
    while (auto r = next_empty_rect(strict)) got.push_back(*r);
    EXPECT_EQ(got, (std::vector<PixelRect>{{0, 0, 100, 40}, {0, 60, 100, 100}}));
}

TEST(StartEmptyRectSearch, DerivesThresholdsAndObstacles) {
    // One line of three words with gaps 4 and 12 (the upper middle, 12,
    // counts), and a line of a single word; the word at index n / 2 is 18.6
    // high.
    const std::vector<WordBox> words{word(0, 0, 30, 20), word(0, 100, 30, 12), word(34, 0, 30, 18.6f),
                                     word(76, 0, 30, 20)};
    const EmptyRectSearch search = start_empty_rect_search(words);
    EXPECT_EQ(search.min_width, 3u * 12u);
    EXPECT_EQ(search.min_height, 3u * 19u);
    EXPECT_EQ(search.max_overlap, 0.5f);
    ASSERT_EQ(search.queue.size(), 1u);

    EXPECT_EQ(search.page, (PixelRect{0, 0, 106, 112}));
    // Sorted by centre x, then centre y.
    EXPECT_EQ(search.obstacles, (std::vector<PixelRect>{{0, 0, 30, 20}, {0, 100, 30, 112}, {34, 0, 64, 19},
                                                        {76, 0, 106, 20}}));

    const auto heights = start_empty_rect_search({word(0, 0, 30, 20), word(34, 0, 30, 18.5f), word(70, 0, 30, 20)});
    EXPECT_EQ(heights.min_height, 3u * 19u);  // 18.5 rounds up
    EXPECT_EQ(heights.min_width, 3u * 6u);    // gaps 4 and 6: the upper middle

    const auto single_words = start_empty_rect_search({word(0, 0, 30, 20), word(0, 50, 30, 20)});
    EXPECT_EQ(single_words.min_width, 30u);

    // Truncation toward zero on the left and top, ceiling on the right and bottom.
    auto odd = start_empty_rect_search({WordBox{3.8f, 4.0f, 0, 1, 12.6f, 3.0f}});
    EXPECT_EQ(odd.obstacles, (std::vector<PixelRect>{{-2, 2, 11, 6}}));
}

// The search written out plainly: every entry with its own obstacle list,
// the heap with swaps. The engine's search must return the same
// rectangles in the same order.
std::vector<PixelRect> plain_search(const std::vector<WordBox>& words, float max_overlap = 0.5f) {
    struct Entry {
        std::vector<PixelRect> obstacles;
        PixelRect b;
        float score;
    };
    const auto less = [](const Entry& a, const Entry& b) {
        return std::bit_cast<std::int32_t>(a.score) < std::bit_cast<std::int32_t>(b.score);  // scores are positive
    };
    std::vector<Entry> heap;
    const auto push = [&](Entry e) {
        heap.push_back(std::move(e));
        for (std::size_t pos = heap.size() - 1; pos > 0 && less(heap[(pos - 1) / 2], heap[pos]); pos = (pos - 1) / 2) {
            std::swap(heap[pos], heap[(pos - 1) / 2]);
        }
    };
    const auto pop = [&] {
        Entry top = std::move(heap.front());
        std::swap(heap.front(), heap.back());
        heap.pop_back();
        std::size_t pos = 0, end = heap.size(), child = 1;
        while (child + 1 < end) {
            if (!less(heap[child + 1], heap[child])) ++child;
            std::swap(heap[pos], heap[child]);
            pos = child;
            child = 2 * pos + 1;
        }
        if (end > 0 && child == end - 1) {
            std::swap(heap[pos], heap[child]);
            pos = child;
        }
        for (; pos > 0 && less(heap[(pos - 1) / 2], heap[pos]); pos = (pos - 1) / 2) std::swap(heap[pos], heap[(pos - 1) / 2]);
        return top;
    };

    EmptyRectSearch start = start_empty_rect_search(words);
    if (start.queue.empty()) return {};
    push(Entry{start.obstacles, start.page, rect_score(start.page)});
    std::vector<PixelRect> found;
    while (!heap.empty() && found.size() < 80) {
        Entry e = pop();
        const PixelRect b = e.b;
        if (e.obstacles.empty()) {
            bool discard = false;
            for (const auto& p : found) {
                const long long iw = std::min<long long>(b.right, p.right) - std::max<long long>(b.left, p.left);
                const long long ih = std::min<long long>(b.bottom, p.bottom) - std::max<long long>(b.top, p.top);
                const long long bw = std::max<long long>(b.right, p.right) - std::min<long long>(b.left, p.left);
                const long long bh = std::max<long long>(b.bottom, p.bottom) - std::min<long long>(b.top, p.top);
                if (static_cast<float>(iw * ih) / static_cast<float>(bw * bh) >= max_overlap) discard = true;
            }
            if (!discard) found.push_back(b);
            continue;
        }
        const PixelRect q = e.obstacles[e.obstacles.size() / 2];
        for (PixelRect part : {PixelRect{b.left, b.top, b.right, q.top}, PixelRect{b.left, b.top, q.left, b.bottom},
                               PixelRect{b.left, q.bottom, b.right, b.bottom}, PixelRect{q.right, b.top, b.right, b.bottom}}) {
            const long long w = part.right - part.left, h = part.bottom - part.top;
            if (w <= 0 || h <= 0 || w < start.min_width || h < start.min_height) continue;
            Entry sub{{}, part, rect_score(part)};
            for (const auto& o : e.obstacles) {
                if (std::min(o.right, part.right) - std::max(o.left, part.left) > 0 &&
                    std::min(o.bottom, part.bottom) - std::max(o.top, part.top) > 0) {
                    sub.obstacles.push_back(o);
                }
            }
            push(std::move(sub));
        }
    }
    return found;
}

// Each separator's rectangle, from its vertical segment (middle x, top,
// bottom) and its horizontal one (left, middle y, right).
std::vector<PixelRect> found_rects(const Separators& s) {
    std::vector<PixelRect> rects;
    for (std::size_t i = 0; i < s.vertical.size() && i < s.horizontal.size(); ++i) {
        rects.push_back({static_cast<std::int32_t>(s.horizontal[i].x0), static_cast<std::int32_t>(s.vertical[i].y0),
                         static_cast<std::int32_t>(s.horizontal[i].x1), static_cast<std::int32_t>(s.vertical[i].y1)});
    }
    return rects;
}

struct Lcg {
    std::uint32_t state;
    float operator()(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

// Ragged lines of words on integer and fractional positions: many equal
// scores, overlapping candidates and long obstacle lists.
std::vector<WordBox> ragged_page(std::uint32_t seed) {
    Lcg next{seed};
    std::vector<WordBox> words;
    const int columns = 1 + static_cast<int>(seed % 3);
    for (int line = 0; line < 12 + static_cast<int>(seed % 24); ++line) {
        for (int col = 0; col < columns; ++col) {
            float left = 10.0f + 400.0f * static_cast<float>(col) + (seed % 2 ? next(0, 30) : 0.0f);
            const int count = 1 + static_cast<int>(next(0, 7));
            for (int k = 0; k < count; ++k) {
                const float w = seed % 4 == 0 ? 30.0f : std::round(next(12, 50));
                words.push_back(word(left, 24.0f * static_cast<float>(line), w, seed % 4 == 0 ? 16.0f : next(12, 18)));
                left += w + std::round(next(4, 10));
            }
        }
    }
    return words;
}

// Columns of full lines, as on a dense screen, in detection order.
std::vector<WordBox> dense_page(std::uint32_t seed, int columns, int lines, int words_per_line) {
    Lcg next{seed};
    std::vector<WordBox> words;
    for (int line = 0; line < lines; ++line) {
        const float top = 20.0f + 28.0f * static_cast<float>(line);
        for (int col = 0; col < columns; ++col) {
            float left = 16.0f + 640.0f * static_cast<float>(col);
            for (int k = 0; k < words_per_line; ++k) {
                const float w = next(24.0f, 48.0f);
                const float h = next(16.0f, 20.0f);
                words.push_back(WordBox{left + w / 2, top + h / 2, 0.0f, 1.0f, w, h});
                left += w + next(6.0f, 10.0f);
            }
        }
    }
    return words;
}

// Equal words on a regular grid with some cells left out: rectangles of
// equal score everywhere, so the heap's tie order decides.
std::vector<WordBox> grid_page(std::uint32_t seed) {
    Lcg next{seed};
    std::vector<WordBox> words;
    const float pitch_x = 30.0f + static_cast<float>(seed % 5) * 4.0f, pitch_y = 24.0f + static_cast<float>(seed % 3) * 6.0f;
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 12; ++x) {
            if (next(0, 1) < 0.25f) continue;
            words.push_back(word(static_cast<float>(x) * pitch_x, static_cast<float>(y) * pitch_y, 26, 16));
        }
    }
    return words;
}

// Boxes anywhere, overlapping, tilted, of no size, partly off the image and
// a few that are not a number.
std::vector<WordBox> scattered_page(std::uint32_t seed) {
    Lcg next{seed};
    std::vector<WordBox> words;
    const int n = 20 + static_cast<int>(seed % 7) * 30;
    for (int i = 0; i < n; ++i) {
        const float angle = seed % 2 ? next(-0.6f, 0.6f) : 0.0f;
        float w = next(0, 80), h = next(0, 30);
        if (i % 17 == 3) w = 0;
        if (i % 23 == 5) h = 0;
        words.push_back(WordBox{next(-50, 900), next(-30, 600), std::sin(angle), std::cos(angle), w, h});
    }
    if (seed % 3 == 0) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        words.push_back(WordBox{nan, 100, 0, 1, 20, 20});
        words.push_back(WordBox{150, 100, 0, 1, nan, 20});
    }
    return words;
}

TEST(FindSeparators, MatchesThePlainSearch) {
    struct Case {
        std::string name;
        std::vector<WordBox> words;
    };
    std::vector<Case> cases;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) cases.push_back({"ragged " + std::to_string(seed), ragged_page(seed)});
    for (std::uint32_t seed = 1; seed <= 12; ++seed) cases.push_back({"grid " + std::to_string(seed), grid_page(seed)});
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        cases.push_back({"scattered " + std::to_string(seed), scattered_page(seed)});
    }
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        cases.push_back({"dense " + std::to_string(seed), dense_page(seed, 1 + static_cast<int>(seed), 20, 8)});
    }
    for (const auto& c : cases) {
        EXPECT_EQ(found_rects(find_separators(c.words)), plain_search(c.words)) << c.name;
    }
}

std::vector<PixelRect> first_80(EmptyRectSearch& search) {
    std::vector<PixelRect> got;
    while (got.size() < 80) {
        const auto r = next_empty_rect(search);
        if (!r) break;
        got.push_back(*r);
    }
    return got;
}

TEST(NextEmptyRect, MatchesThePlainSearchAtOtherOverlapLimits) {
    // Above 1 nothing is ruled out, not even a rectangle equal to a result;
    // at 1 only those are.
    for (const float limit : {0.25f, 1.0f, 1.5f}) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            const auto words = seed % 2 ? ragged_page(seed) : grid_page(seed);
            EmptyRectSearch search = start_empty_rect_search(words);
            search.max_overlap = limit;
            EXPECT_EQ(first_80(search), plain_search(words, limit)) << "limit " << limit << " seed " << seed;
        }
    }
}

TEST(NextEmptyRect, MatchesThePlainSearchWithTwoUnitPositions) {
    // Pages of more than 65,536 words keep obstacle positions in two units;
    // the same layout on small pages.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const auto words = seed % 3 == 0 ? scattered_page(seed) : seed % 3 == 1 ? ragged_page(seed) : grid_page(seed);
        EmptyRectSearch search = start_empty_rect_search(words);
        ASSERT_FALSE(search.wide_positions);
        search.wide_positions = true;
        EXPECT_EQ(first_80(search), plain_search(words)) << "seed " << seed;
    }
}

TEST(FindSeparators, MatchesThePlainSearchOnTheBenchmarkScreen) {
    // The benchmark's page, 2,000 words: about 120,000 entries are taken
    // before the 80th rectangle.
    const auto words = dense_page(2024, 4, 50, 10);
    const auto want = plain_search(words);
    ASSERT_EQ(want.size(), 80u);
    EXPECT_EQ(found_rects(find_separators(words)), want);
}

TEST(FindSeparators, DegenerateInputs) {
    struct Case {
        const char* name;
        std::vector<WordBox> words;
    } cases[] = {
        {"no words", {}},
        {"a single word", {word(10, 10, 40, 20)}},
        {"a word of no size", {WordBox{5, 5, 0, 1, 0, 0}}},
        {"not a number", {WordBox{std::nanf(""), 1, 0, 1, 10, 10}, WordBox{1, 1, std::nanf(""), 1, 10, 10}}},
        {"huge", {WordBox{0, 0, 0, 1, 1e30f, 1e30f}, word(0, 0, 10, 10)}},
    };
    for (const auto& c : cases) {
        const auto s = find_separators(c.words);
        EXPECT_TRUE(s.vertical.empty()) << c.name;
        EXPECT_EQ(s.vertical.size(), s.horizontal.size()) << c.name;
    }
}

TEST(FindSeparators, StopsAtEightyRectangles) {
    // A sparse grid of word pairs: the tight pairs keep the gap threshold
    // low, and many more than 80 empty rectangles qualify.
    std::vector<WordBox> words;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            words.push_back(word(static_cast<float>(x * 97), static_cast<float>(y * 89), 10, 6));
            words.push_back(word(static_cast<float>(x * 97 + 12), static_cast<float>(y * 89), 10, 6));
        }
    }
    const auto s = find_separators(words);
    EXPECT_EQ(s.vertical.size(), 80u);
    EXPECT_EQ(s.horizontal.size(), 80u);
}

TEST(FindSeparators, SegmentsRunThroughTheMiddleOfEachRectangle) {
    // Four rows of words 4 px apart, and a fourth column 102 px to the
    // right: the strip between, x 98 .. 200 over the page's height, is the
    // only rectangle wide (3 x 4) and high (3 x 20) enough.
    std::vector<WordBox> words;
    for (int row = 0; row < 4; ++row) {
        for (float left : {0.0f, 34.0f, 68.0f, 200.0f}) words.push_back(word(left, static_cast<float>(row * 30), 30, 20));
    }
    const auto s = find_separators(words);
    ASSERT_EQ(s.vertical.size(), 1u);
    EXPECT_EQ(s.vertical[0], (Segment{149, 0, 149, 110}));
    EXPECT_EQ(s.horizontal[0], (Segment{98, 55, 200, 55}));
}

}  // namespace
}  // namespace inkscan
