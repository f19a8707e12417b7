#include "empty_rects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout_fixtures.hpp"

namespace inkscan {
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

SearchEntry entry(float score, int id) { return SearchEntry{{}, PixelRect{id, 0, id + 1, 1}, score}; }

std::vector<int> drain(RectQueue& q) {
    std::vector<int> ids;
    while (auto e = q.pop()) ids.push_back(e->bounds.left);
    return ids;
}

TEST(RectQueue, PopsHighestFirstAndEqualScoresInSiftingOrder) {
    struct Case {
        const char* name;
        std::vector<float> scores;  // pushed in order, id = index
        std::vector<int> popped;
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
        for (std::size_t i = 0; i < c.scores.size(); ++i) q.push(entry(c.scores[i], static_cast<int>(i)));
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
        search.queue.push(SearchEntry{{}, c.candidate, rect_score(c.candidate)});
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
    search.queue.push(SearchEntry{{{40, 40, 60, 60}}, page, rect_score(page)});
    std::vector<PixelRect> got;
    while (auto r = next_empty_rect(search)) got.push_back(*r);
    EXPECT_EQ(got, (std::vector<PixelRect>{{0, 0, 100, 40}, {0, 60, 100, 100}, {0, 0, 40, 100}, {60, 0, 100, 100}}));

    // Parts narrower than min_width or lower than min_height are skipped.
    EmptyRectSearch strict;
    strict.min_width = 41;
    strict.min_height = 10;
    strict.queue.push(SearchEntry{{{40, 40, 60, 60}}, page, rect_score(page)});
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

    EmptyRectSearch copy = start_empty_rect_search(words);
    const auto root = copy.queue.pop();
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->bounds, (PixelRect{0, 0, 106, 112}));
    // Sorted by centre x, then centre y.
    EXPECT_EQ(root->obstacles, (std::vector<PixelRect>{{0, 0, 30, 20}, {0, 100, 30, 112}, {34, 0, 64, 19},
                                                        {76, 0, 106, 20}}));

    const auto heights = start_empty_rect_search({word(0, 0, 30, 20), word(34, 0, 30, 18.5f), word(70, 0, 30, 20)});
    EXPECT_EQ(heights.min_height, 3u * 19u);  // 18.5 rounds up
    EXPECT_EQ(heights.min_width, 3u * 6u);    // gaps 4 and 6: the upper middle

    const auto single_words = start_empty_rect_search({word(0, 0, 30, 20), word(0, 50, 30, 20)});
    EXPECT_EQ(single_words.min_width, 30u);

    // Truncation toward zero on the left and top, ceiling on the right and bottom.
    auto odd = start_empty_rect_search({WordBox{3.8f, 4.0f, 0, 1, 12.6f, 3.0f}});
    const auto odd_root = odd.queue.pop();
    ASSERT_TRUE(odd_root.has_value());
    EXPECT_EQ(odd_root->obstacles, (std::vector<PixelRect>{{-2, 2, 11, 6}}));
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
