#include "stages/refinement/backslashes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inkscan {
namespace {

// Class i is alphabet[i - 1].
constexpr std::u32string_view alphabet = U" \\Il|1ab";
constexpr std::uint32_t space = 1, backslash = 2, upper_i = 3, lower_l = 4, one = 6, a = 7, b = 8;
constexpr std::uint32_t step_width = 8;
constexpr std::size_t step_count = 20;

// A dark line image 48 rows high whose band is rows 8 to 40, with light
// glyphs drawn into it.
struct Line {
    static constexpr std::size_t rows = 48, columns = 160;
    std::vector<float> pixels = std::vector<float>(rows * columns, -0.5f);

    void fill(std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            for (std::size_t x = x0; x < std::min(x1, columns); ++x) pixels[y * columns + x] = 0.5f;
        }
    }
    // A glyph of the x-height as wide as a letter.
    Line& box_at(std::size_t x) {
        fill(x, x + 12, 18, 34);
        return *this;
    }
    // An upright stroke from the ascender to the baseline: l, I, 1.
    Line& bar_at(std::size_t x) {
        fill(x, x + 3, 10, 34);
        return *this;
    }
    // A stroke as high that moves half a column right (or, for a slash,
    // left) per row down.
    Line& backslash_at(std::size_t x) { return lean_at(x, true); }
    Line& slash_at(std::size_t x) { return lean_at(x, false); }
    Line& lean_at(std::size_t x, bool right) {
        for (std::size_t y = 10; y < 35; ++y) {
            const std::size_t shift = (right ? y - 10 : 34 - y) / 2;
            fill(x + shift, x + shift + 3, y, y + 1);
        }
        return *this;
    }
    LineImageView view() const { return LineImageView{pixels.data(), rows, columns, 8, 40}; }
};

// Scores that give every class but the blank a low log-probability, and
// the backslash `backslash_score` at the steps listed.
struct Scores {
    std::vector<float> values = std::vector<float>(step_count * (alphabet.size() + 1), -20.0f);

    Scores(std::initializer_list<std::uint32_t> backslash_steps, float backslash_score) {
        for (auto t : backslash_steps) values[t * (alphabet.size() + 1) + backslash] = backslash_score;
    }
    ScoreView view() const { return ScoreView{values.data(), step_count, alphabet.size() + 1, alphabet.size() + 1}; }
};

std::u32string text_of(const std::vector<StepRun>& runs) {
    std::u32string text;
    for (const auto& r : runs) text.push_back(alphabet[r.class_index - 1]);
    return text;
}

TEST(Backslashes, ReadsUprightLookAlikesAsBackslashesOnlyOverBackslashStrokes) {
    struct Case {
        const char* name;
        Line line;
        std::vector<StepRun> runs;
        Scores scores;
        std::u32string text;
    } cases[] = {
        // The `\\` of a network path read as `Il`.
        {"two strokes read as I and l", Line{}.box_at(8).backslash_at(32).backslash_at(50).box_at(80),
         {{a, 1, 1}, {upper_i, 4, 4}, {lower_l, 6, 6}, {b, 10, 10}}, Scores({5}, -4.0f), U"a\\\\b"},
        {"two strokes read as one backslash", Line{}.box_at(8).backslash_at(32).backslash_at(50).box_at(80),
         {{a, 1, 1}, {backslash, 4, 6}, {b, 10, 10}}, Scores({5}, -1.0f), U"a\\\\b"},
        {"one stroke read as l", Line{}.box_at(8).backslash_at(32).box_at(60),
         {{a, 1, 1}, {lower_l, 4, 4}, {b, 7, 7}}, Scores({4}, -5.0f), U"a\\b"},
        // A letter's run read in the middle of it keeps its ink, even where
        // the stroke's run reaches it.
        {"neighbour's ink under the group", Line{}.box_at(8).backslash_at(32).box_at(50),
         {{a, 1, 1}, {lower_l, 4, 6}, {b, 7, 7}}, Scores({4}, -3.0f), U"a\\b"},
        // A space has no ink to claim, wherever the network reads it.
        {"a space read over the stroke", Line{}.box_at(8).backslash_at(32).box_at(60),
         {{a, 1, 1}, {space, 3, 4}, {lower_l, 5, 5}, {b, 7, 7}}, Scores({5}, -3.0f), U"a \\b"},
        {"backslash already read", Line{}.box_at(8).backslash_at(32).box_at(60),
         {{a, 1, 1}, {backslash, 4, 4}, {b, 7, 7}}, Scores({4}, -0.1f), U"a\\b"},
        {"an l that is an upright stroke", Line{}.box_at(8).bar_at(32).box_at(60),
         {{a, 1, 1}, {lower_l, 4, 4}, {b, 7, 7}}, Scores({4}, -3.0f), U"alb"},
        {"a backslash and a real l", Line{}.box_at(8).backslash_at(32).bar_at(52).box_at(80),
         {{a, 1, 1}, {backslash, 4, 4}, {lower_l, 6, 6}, {b, 10, 10}}, Scores({4}, -0.1f), U"a\\lb"},
        // Where the network reads the stroke twice, the second time over
        // the next letter's ink, the stroke still gives one backslash.
        {"a 1 over the next letter's ink", Line{}.box_at(8).backslash_at(32).box_at(52),
         {{a, 1, 1}, {backslash, 4, 4}, {one, 6, 6}, {b, 7, 7}}, Scores({4}, -0.1f), U"a\\b"},
        // Italic strokes lean the other way.
        {"a stroke leaning left", Line{}.box_at(8).slash_at(32).box_at(60),
         {{a, 1, 1}, {lower_l, 4, 4}, {b, 7, 7}}, Scores({4}, -3.0f), U"alb"},
        {"the network never considered a backslash", Line{}.box_at(8).backslash_at(32).box_at(60),
         {{a, 1, 1}, {lower_l, 4, 4}, {b, 7, 7}}, Scores({4}, -12.0f), U"alb"},
        {"no ink under the run", Line{}.box_at(8).box_at(60),
         {{a, 1, 1}, {lower_l, 4, 4}, {b, 7, 7}}, Scores({4}, -3.0f), U"alb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = recover_backslashes(c.runs, c.scores.view(), c.line.view(), step_width, alphabet);
        EXPECT_EQ(text_of(out), c.text);
        for (std::size_t k = 1; k < out.size(); ++k) EXPECT_LT(out[k - 1].last, out[k].first);
    }
}

TEST(Backslashes, PutsEachBackslashAtTheStepOfItsStroke) {
    const Line line = Line{}.box_at(8).backslash_at(32).backslash_at(50).box_at(80);
    const std::vector<StepRun> runs{{a, 1, 1}, {upper_i, 4, 4}, {lower_l, 7, 7}, {b, 10, 10}};
    const auto out = recover_backslashes(runs, Scores({5}, -4.0f).view(), line.view(), step_width, alphabet);
    const std::vector<StepRun> expected{{a, 1, 1}, {backslash, 4, 5}, {backslash, 6, 7}, {b, 10, 10}};
    EXPECT_EQ(out, expected);
}

TEST(Backslashes, LeavesTheRunsAloneWithoutABackslashClassOrAUsableImage) {
    const Line line = Line{}.box_at(8).backslash_at(32).box_at(60);
    const std::vector<StepRun> runs{{a, 1, 1}, {lower_l, 4, 4}, {b, 7, 7}};
    const Scores scores({4}, -1.0f);
    // The same classes without the backslash: class 2 is now a second space.
    EXPECT_EQ(recover_backslashes(runs, scores.view(), line.view(), step_width, U"  Il|1ab"), runs);
    LineImageView empty_band = line.view();
    empty_band.band_bottom = empty_band.band_top;
    EXPECT_EQ(recover_backslashes(runs, scores.view(), empty_band, step_width, alphabet), runs);
    EXPECT_EQ(recover_backslashes(runs, scores.view(), line.view(), 0, alphabet), runs);
}

TEST(Backslashes, StaysInsideTheImageAndTheScoresForRunsPastTheirEnd) {
    // Runs of a model whose steps reach past the line image, and past the
    // scores handed in.
    const Line line = Line{}.backslash_at(150);
    const std::vector<StepRun> runs{{lower_l, 18, 19}, {upper_i, 40, 45}};
    const auto out = recover_backslashes(runs, Scores({19}, -1.0f).view(), line.view(), step_width, alphabet);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], runs[1]);
}

}  // namespace
}  // namespace inkscan
