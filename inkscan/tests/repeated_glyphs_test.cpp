#include "stages/refinement/repeated_glyphs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inkscan {
namespace {

// Class i is alphabet[i - 1].
constexpr std::u32string_view alphabet = U" :a3\".il";
constexpr std::uint32_t space = 1, colon = 2, a = 3, three = 4, quote = 5, dot = 6, i_class = 7, l_class = 8;
constexpr std::uint32_t step_width = 8;

// A dark line image 48 rows high whose band is rows 8 to 40, with light
// glyphs drawn into it.
struct Line {
    static constexpr std::size_t rows = 48, columns = 160;
    std::vector<float> pixels = std::vector<float>(rows * columns, -0.5f);

    void fill(std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1, float value = 0.5f) {
        for (std::size_t y = y0; y < y1; ++y) {
            for (std::size_t x = x0; x < x1; ++x) pixels[y * columns + x] = value;
        }
    }
    // Two dots one above the other, 4 columns wide.
    Line& colon_at(std::size_t x) {
        fill(x, x + 4, 18, 22);
        fill(x, x + 4, 30, 34);
        return *this;
    }
    Line& dot_at(std::size_t x) {
        fill(x, x + 4, 30, 34);
        return *this;
    }
    // A wide glyph of the x-height.
    Line& box_at(std::size_t x) {
        fill(x, x + 12, 18, 34);
        return *this;
    }
    // An r and an n side by side, which a network may read as one m.
    Line& r_n_at(std::size_t x) {
        fill(x, x + 3, 18, 34);
        fill(x, x + 7, 18, 21);
        fill(x + 9, x + 19, 18, 34);
        fill(x + 12, x + 16, 21, 34, -0.5f);
        return *this;
    }
    // A vertical stroke the height of an ascender.
    Line& bar_at(std::size_t x, std::size_t top = 10) {
        fill(x, x + 4, top, 34);
        return *this;
    }
    LineImageView view(std::size_t band_top = 8, std::size_t band_bottom = 40) const {
        return LineImageView{pixels.data(), rows, columns, band_top, band_bottom};
    }
};

std::u32string text_of(const std::vector<DecodedStep>& steps) {
    std::u32string text;
    for (const auto& s : steps) text.push_back(alphabet[s.class_index - 1]);
    return text;
}

TEST(RepeatedGlyphs, SplitsARunOnlyWhereItsInkShowsCopiesOfOneGlyph) {
    struct Case {
        const char* name;
        Line line;
        std::vector<StepRun> runs;
        std::u32string text;
    } cases[] = {
        // "a::3": the colons at columns 40 and 49 share the run over steps 5 and 6.
        {"two colons under one run", Line{}.box_at(20).colon_at(40).colon_at(49).box_at(62),
         {{a, 3, 3}, {colon, 5, 6}, {three, 8, 8}}, U"a::3"},
        {"three dots under one run", Line{}.box_at(10).dot_at(30).dot_at(38).dot_at(46).box_at(62),
         {{a, 2, 2}, {dot, 4, 6}, {three, 8, 8}}, U"a...3"},
        {"one colon under a long run", Line{}.box_at(20).colon_at(44).box_at(62),
         {{a, 3, 3}, {colon, 5, 6}, {three, 8, 8}}, U"a:3"},
        {"the copies are read apart already", Line{}.box_at(20).colon_at(40).colon_at(52).box_at(62),
         {{a, 3, 3}, {colon, 5, 5}, {colon, 6, 6}, {three, 8, 8}}, U"a::3"},
        {"two different glyphs under one run", Line{}.box_at(20).colon_at(40).bar_at(49).box_at(62),
         {{a, 3, 3}, {colon, 5, 6}, {three, 8, 8}}, U"a:3"},
        {"a colon and a stroke as wide and as high", Line{}.box_at(20).colon_at(40).bar_at(49, 18).box_at(62),
         {{a, 3, 3}, {colon, 5, 6}, {three, 8, 8}}, U"a:3"},
        {"an r and an n under one run", Line{}.box_at(16).r_n_at(32).box_at(64),
         {{a, 2, 2}, {three, 4, 6}, {a, 8, 8}}, U"a3a"},
        // A double quote is two marks that look alike: one character all the same.
        {"the two marks of a double quote", Line{}.box_at(20).bar_at(40, 10).bar_at(48, 10).box_at(62),
         {{a, 3, 3}, {quote, 5, 6}, {three, 8, 8}}, U"a\"3"},
        {"a space over glyphs", Line{}.box_at(20).colon_at(40).colon_at(49).box_at(62),
         {{a, 3, 3}, {space, 5, 6}, {three, 8, 8}}, U"a 3"},
        // The network read "il" with its steps running ahead of the ink: the
        // i's run took in both strokes and the l's run covers none.
        {"a run that took its neighbour's glyph", Line{}.box_at(20).bar_at(40).bar_at(49),
         {{a, 3, 3}, {i_class, 5, 5}, {l_class, 8, 8}}, U"ail"},
        {"copies at the edges of the image", Line{}.colon_at(0).colon_at(9).box_at(20),
         {{colon, 0, 1}, {a, 3, 3}}, U"::a"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(split_repeated_glyphs(c.runs, c.line.view(), step_width, alphabet)), c.text);
    }
}

TEST(RepeatedGlyphs, EachCopyStartsAtItsInkButNotBeforeTheOneBefore) {
    const Line line = Line{}.box_at(20).colon_at(40).colon_at(49).box_at(62);
    const std::vector<StepRun> runs{{a, 3, 3}, {colon, 5, 6}, {three, 8, 8}};
    EXPECT_EQ(split_repeated_glyphs(runs, line.view(), step_width, alphabet),
              (std::vector<DecodedStep>{{a, 3}, {colon, 5}, {colon, 6}, {three, 8}}));

    // A run that lags its ink by a step: the second colon's ink starts in
    // the run's one step, and so does its copy.
    const std::vector<StepRun> lagging{{a, 3, 3}, {colon, 6, 6}, {three, 8, 8}};
    EXPECT_EQ(split_repeated_glyphs(lagging, line.view(), step_width, alphabet),
              (std::vector<DecodedStep>{{a, 3}, {colon, 6}, {colon, 6}, {three, 8}}));
}

TEST(RepeatedGlyphs, GlyphsOutsideTheBandTakeNoPart) {
    // Colons of the line above peek into the margin rows over a single one.
    Line line = Line{}.box_at(20).colon_at(44).box_at(62);
    line.fill(40, 44, 0, 4);
    line.fill(49, 53, 0, 4);
    const std::vector<StepRun> runs{{a, 3, 3}, {colon, 5, 6}, {three, 8, 8}};
    EXPECT_EQ(text_of(split_repeated_glyphs(runs, line.view(), step_width, alphabet)), U"a:3");
}

TEST(RepeatedGlyphs, UnusableInputGivesOneStepPerRun) {
    const Line line = Line{}.box_at(20).colon_at(40).colon_at(49).box_at(62);
    const std::vector<StepRun> runs{{a, 3, 3}, {colon, 5, 6}, {three, 8, 8}};
    const std::vector<DecodedStep> plain{{a, 3}, {colon, 5}, {three, 8}};
    LineImageView no_data = line.view();
    no_data.data = nullptr;
    EXPECT_EQ(split_repeated_glyphs(runs, no_data, step_width, alphabet), plain);
    EXPECT_EQ(split_repeated_glyphs(runs, line.view(8, 60), step_width, alphabet), plain);
    EXPECT_EQ(split_repeated_glyphs(runs, line.view(30, 30), step_width, alphabet), plain);
    EXPECT_EQ(split_repeated_glyphs(runs, line.view(), 0, alphabet), plain);
    // Runs past the image's right edge and a class beyond the alphabet.
    const std::vector<StepRun> beyond{{colon, 40, 60}, {99, 70, 70}};
    EXPECT_EQ(split_repeated_glyphs(beyond, line.view(), step_width, alphabet),
              (std::vector<DecodedStep>{{colon, 40}, {99, 70}}));
    EXPECT_TRUE(split_repeated_glyphs({}, line.view(), step_width, alphabet).empty());
}

}  // namespace
}  // namespace inkscan
