#include "stages/refinement/ink_word_gaps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace inkscan {
namespace {

// Class i is alphabet[i - 1].
constexpr std::u32string_view alphabet = U" a_:";
constexpr std::uint32_t space = 1, a = 2, underscore = 3, colon = 4;
constexpr std::uint32_t step_width = 8;
// No scores: the ink alone decides.
const ScoreView no_scores{};

// A line image 48 rows high of a line 32 pixels high read with 8 rows of
// margin above and below (its band is rows 8 to 40), one column a pixel:
// background 0.5, glyphs -0.5 whose ink spans rows 14 to 34, so a word gap
// is at least 13 columns wide.
struct Line {
    static constexpr std::size_t rows = 48, columns = 200;
    std::vector<float> pixels = std::vector<float>(rows * columns, 0.5f);
    PreparedLine prepared{{{0, 0}, {200, 0}, {200, 32}, {0, 32}}, 0, 200, 8};

    void fill(std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1, float value = -0.5f) {
        for (std::size_t y = y0; y < y1; ++y) {
            for (std::size_t x = x0; x < x1; ++x) pixels[y * columns + x] = value;
        }
    }
    Line& glyph(std::size_t x0, std::size_t x1 = 0) {
        fill(x0, x1 ? x1 : x0 + 12, 14, 34);
        return *this;
    }
    // A colon centred in a cell 12 columns wide.
    Line& colon_in_cell(std::size_t x) {
        fill(x + 4, x + 8, 20, 24);
        fill(x + 4, x + 8, 30, 34);
        return *this;
    }
    // Where two detected words of different heights meet, the polygon steps
    // down by 8 pixels from column `x` on; the image above it is the fill of
    // the line image, as dark as the glyphs.
    Line& polygon_lower_from(std::int32_t x) {
        prepared.polygon = {{0, 0}, {x, 0}, {x, 8}, {200, 8}, {200, 32}, {x, 32}, {x, 32}, {0, 32}};
        fill(static_cast<std::size_t>(x), columns, 0, 16);
        return *this;
    }
    LineImageView view() const { return LineImageView{pixels.data(), rows, columns, 8, 40}; }
};

std::vector<DecodedStep> steps_of(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> list) {
    std::vector<DecodedStep> steps;
    for (const auto& [cls, position] : list) steps.push_back(DecodedStep{cls, position});
    return steps;
}

TEST(InkWordGaps, PutsASpaceOnlyWhereTheInkShowsAWordGap) {
    struct Case {
        const char* name;
        Line line;
        std::vector<DecodedStep> steps, expected;
    } cases[] = {
        {"a gap of 16 columns", Line{}.glyph(20).glyph(48), steps_of({{a, 3}, {a, 6}}),
         steps_of({{a, 3}, {space, 4}, {a, 6}})},
        {"a gap of 8 columns", Line{}.glyph(20).glyph(40), steps_of({{a, 3}, {a, 5}}), steps_of({{a, 3}, {a, 5}})},
        // A fixed-width font's colon sits in a wide cell: 8 columns of blank
        // on either side are no word gap.
        {"a colon between letters in a fixed-width font", Line{}.glyph(20).colon_in_cell(32).glyph(44),
         steps_of({{a, 3}, {colon, 4}, {a, 6}}), steps_of({{a, 3}, {colon, 4}, {a, 6}})},
        {"a space read already", Line{}.glyph(20).glyph(48), steps_of({{a, 3}, {space, 4}, {a, 6}}),
         steps_of({{a, 3}, {space, 4}, {a, 6}})},
        // An underscore's stroke lies below the detected box, so the blank
        // above it is no gap.
        {"next to an underscore", Line{}.glyph(20).glyph(48), steps_of({{a, 3}, {underscore, 6}}),
         steps_of({{a, 3}, {underscore, 6}})},
        // The space starts where the first glyph's ink ends (column 32,
        // step 4), not at the step the network put late in the gap.
        {"the space starts at the end of the ink", Line{}.glyph(20).glyph(62), steps_of({{a, 3}, {a, 7}}),
         steps_of({{a, 3}, {space, 4}, {a, 7}})},
        // The fill above the lower polygon is dark like ink but is not the
        // line's.
        {"the polygon steps down in the gap", Line{}.glyph(20).glyph(62).polygon_lower_from(36),
         steps_of({{a, 3}, {a, 8}}), steps_of({{a, 3}, {space, 4}, {a, 8}})},
        // Blank at the start of a step's columns lies before its glyph.
        {"blank before the first glyph", Line{}.glyph(40).glyph(56), steps_of({{a, 2}, {a, 7}}),
         steps_of({{a, 2}, {a, 7}})},
    };
    for (auto& c : cases) {
        EXPECT_EQ(insert_ink_word_gaps(c.steps, no_scores, c.line.view(), c.line.prepared, step_width, alphabet),
                  c.expected)
            << c.name;
    }
}

// Per-step log-probabilities of the five classes (blank and the alphabet)
// for 10 steps: every class unlikely but where a step gives the space a
// score.
struct Scores {
    static constexpr std::size_t steps = 10, classes = 5;
    std::vector<float> data = std::vector<float>(steps * classes, -10.0f);

    Scores& space_at(std::size_t step, float log_prob) {
        data[step * classes + space] = log_prob;
        return *this;
    }
    ScoreView view(std::size_t step_count = steps) const { return ScoreView{data.data(), step_count, classes, classes}; }
};

// Glyphs 7 columns wide one step apart, whose ink nearly touches (one blank
// column, 0.05 ink heights), as a proportional font's do: four, a gap of
// `gap` columns, four more, at steps 1 to 8. `first` and `count` pick some
// of the eight.
Line proportional(std::size_t gap, std::size_t first = 0, std::size_t count = 8) {
    Line line;
    for (std::size_t i = first; i < first + count; ++i) {
        const std::size_t x = 8 + 8 * i + (i >= 4 ? gap - 1 : 0);
        line.glyph(x, x + 7);
    }
    return line;
}

// A fixed-width font's glyphs, 5 columns wide in cells of 8, never touch:
// 3 blank columns between them (0.15 ink heights), and a gap of 6 in the
// middle.
Line fixed_width() {
    Line line;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t x = 9 + 8 * i + (i >= 4 ? 3 : 0);
        line.glyph(x, x + 5);
    }
    return line;
}

TEST(InkWordGaps, OnALineWhoseGlyphsTouchANarrowGapIsAWordGapWhereTheNetworkWeighedASpace) {
    const auto eight = steps_of({{a, 1}, {a, 2}, {a, 3}, {a, 4}, {a, 5}, {a, 6}, {a, 7}, {a, 8}});
    const auto spaced =
        steps_of({{a, 1}, {a, 2}, {a, 3}, {a, 4}, {space, 5}, {a, 5}, {a, 6}, {a, 7}, {a, 8}});
    const auto four = steps_of({{a, 3}, {a, 4}, {a, 5}, {a, 6}});
    struct Case {
        const char* name;
        Line line;
        Scores scores;
        std::size_t score_steps;
        std::vector<DecodedStep> steps, expected;
    } cases[] = {
        // 6 blank columns, 0.3 ink heights: far less than a word gap of a
        // fixed-width font.
        {"a gap of 0.3 ink heights, the space at 37 %", proportional(6), Scores{}.space_at(5, -1.0f), 10, eight,
         spaced},
        {"the space scored at the first character's step", proportional(6), Scores{}.space_at(4, -2.5f), 10, eight,
         spaced},
        {"the space at 0.7 %", proportional(6), Scores{}.space_at(5, -5.0f), 10, eight, eight},
        {"the space scored only steps away from the gap", proportional(6), Scores{}.space_at(8, -0.1f), 10, eight,
         eight},
        {"no scores", proportional(6), Scores{}, 0, eight, eight},
        // The scores end before the gap's steps: nothing is read past them.
        {"scores for the first three steps only", proportional(6), Scores{}.space_at(5, -1.0f), 3, eight, eight},
        {"a gap of 0.15 ink heights", proportional(3), Scores{}.space_at(5, -1.0f), 10, eight, eight},
        // A fixed-width font's narrow glyphs leave as wide a blank in a word.
        {"glyphs that never touch", fixed_width(), Scores{}.space_at(5, -1.0f), 10, eight, eight},
        // Three pairs of neighbours tell nothing of the font.
        {"too few characters to tell", proportional(6, 2, 4), Scores{}.space_at(5, -1.0f), 10, four, four},
    };
    for (auto& c : cases) {
        EXPECT_EQ(insert_ink_word_gaps(c.steps, c.scores.view(c.score_steps), c.line.view(), c.line.prepared,
                                       step_width, alphabet),
                  c.expected)
            << c.name;
    }
}

// A fixed-width line of cells 20 columns wide from column 8: letters 12
// columns wide and colons 4 wide, each centred in its cell; '.' leaves a
// cell empty. Beside a colon its cell leaves 8 blank columns, more than a
// fifth of the ink height: no share of the ink height tells that from a
// word gap, only the cells do.
struct Cells {
    Line line;
    std::vector<DecodedStep> steps;

    explicit Cells(std::string_view text, bool read_spaces = false) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t x = 8 + 20 * i;
            const auto position = static_cast<std::uint32_t>((x + 4) / step_width);
            if (text[i] == ':') {
                line.fill(x + 8, x + 12, 20, 24);
                line.fill(x + 8, x + 12, 30, 34);
                steps.push_back({colon, position});
            } else if (text[i] == 'a') {
                line.glyph(x + 4, x + 16);
                steps.push_back({a, position});
            } else if (read_spaces) {
                steps.push_back({space, position});
            }
        }
    }
};

TEST(InkWordGaps, OnAFixedWidthLineOnlyAWholeEmptyCellIsASpace) {
    struct Case {
        const char* name;
        Cells cells;
        bool monospace_cells;
        std::string expected;  // the characters of the steps that come out, ' ' for a space
    } cases[] = {
        {"colons in neighbouring cells", Cells("aa::aa:aa"), true, "aa::aa:aa"},
        {"an empty cell", Cells("aaa:.aaaa"), true, "aaa: aaaa"},
        {"a space read in an empty cell", Cells("aaa:.aaaa", true), true, "aaa: aaaa"},
        {"two empty cells", Cells("aa::..aaa", true), true, "aa::  aaa"},
        {"a short line", Cells("a::a"), true, "a::a"},
    };
    for (auto& c : cases) {
        const auto out = insert_ink_word_gaps(c.cells.steps, no_scores, c.cells.line.view(), c.cells.line.prepared,
                                              step_width, alphabet, c.monospace_cells);
        std::string text;
        for (const auto& s : out) text.push_back(static_cast<char>(alphabet[s.class_index - 1]));
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(InkWordGaps, OnAFixedWidthLineASpaceReadBetweenNeighbouringCellsGoes) {
    // The network read a space after each colon of `aa::aa:aa`, in the
    // blank the narrow colon leaves of its cell.
    Cells cells("aa::aa:aa");
    std::vector<DecodedStep> read;
    for (const auto& s : cells.steps) {
        read.push_back(s);
        if (s.class_index == colon) read.push_back({space, s.position + 1});
    }
    EXPECT_EQ(insert_ink_word_gaps(read, no_scores, cells.line.view(), cells.line.prepared, step_width, alphabet),
              cells.steps);
    // With the cells not looked at, what the network read stays.
    EXPECT_EQ(insert_ink_word_gaps(read, no_scores, cells.line.view(), cells.line.prepared, step_width, alphabet,
                                   false),
              read);
}

TEST(InkWordGaps, LeavesTheStepsAloneWhenNothingCanBeMeasured) {
    const Line line = Line{}.glyph(20).glyph(48);
    const auto steps = steps_of({{a, 3}, {a, 6}});
    LineImageView no_data = line.view();
    no_data.data = nullptr;
    LineImageView no_band = line.view();
    no_band.band_bottom = no_band.band_top;
    LineImageView band_past_rows = line.view();
    band_past_rows.band_bottom = Line::rows + 1;
    for (const auto& view : {no_data, no_band, band_past_rows}) {
        EXPECT_EQ(insert_ink_word_gaps(steps, no_scores, view, line.prepared, step_width, alphabet), steps);
    }
    EXPECT_EQ(insert_ink_word_gaps(steps, no_scores, line.view(), line.prepared, 0, alphabet), steps);
    EXPECT_EQ(insert_ink_word_gaps(steps, no_scores, line.view(), line.prepared, step_width, U"a"), steps);
    PreparedLine flat = line.prepared;
    flat.polygon = {{0, 10}, {200, 10}, {200, 10}, {0, 10}};
    EXPECT_EQ(insert_ink_word_gaps(steps, no_scores, line.view(), flat, step_width, alphabet), steps);
    // Steps past the image's right edge measure nothing there.
    const auto beyond = steps_of({{a, 30}, {a, 40}});
    EXPECT_EQ(insert_ink_word_gaps(beyond, no_scores, line.view(), line.prepared, step_width, alphabet), beyond);
}

}  // namespace
}  // namespace inkscan
