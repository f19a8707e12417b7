/*
 * Checks the layout stages that turn detected word boxes into reading-ordered text lines: the
 * segment crossing test, chaining words into lines, cutting lines at wide gaps, sorting lines by
 * centre, grouping lines into column blocks, and the whole layout_text_lines pass. Most tests list
 * small cases with expected lines given as word indices. plain_chaining restates the chaining rule
 * as a full scan of the remaining words, and random pages with tilted, shuffled and not-a-number
 * boxes must give exactly the same lines from both. Not-a-number geometry is checked to keep every
 * word and never to join, cut or cross.
 */
#include "stages/layout/layout_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "common/numeric.hpp"

#include "layout_fixtures.hpp"

namespace inkscan {
namespace {

using testing::line_indices;
using testing::word;
using testing::word_at;
using Lines = std::vector<std::vector<int>>;

// Any comparison involving NaN is false; the cases use this for geometry that is not a number.
const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(SegmentsCross, Cases) {
    struct Case {
        const char* name;
        Segment p, a;
        bool cross;
    } cases[] = {
        {"an X", {0, 0, 10, 10}, {0, 10, 10, 0}, true},
        {"touching at an end point", {0, 0, 10, 0}, {5, 0, 5, 10}, true},
        {"end points meet", {0, 0, 10, 0}, {10, 0, 10, 10}, true},
        {"would cross if longer", {0, 0, 4, 0}, {5, -5, 5, 5}, false},
        {"collinear and overlapping", {0, 0, 10, 0}, {5, 0, 15, 0}, false},
        {"parallel apart", {0, 0, 10, 0}, {0, 5, 10, 5}, false},
        {"not a number", {0, 0, nan, 10}, {0, 10, 10, 0}, false},
    };
    // Each pair is also checked in swapped order, so the answer must not depend on which segment
    // comes first.
    for (const auto& c : cases) {
        EXPECT_EQ(segments_cross(c.p, c.a), c.cross) << c.name;
        EXPECT_EQ(segments_cross(c.a, c.p), c.cross) << c.name << " (swapped)";
    }
}

// word takes left, top, width and height. The thresholds can be read from the first four cases:
// boxes 0..20 and 15..35 high overlap by 5 and join, 16..36 overlaps by 4 and does not; a word
// starting at 25 sits 5 px inside a right edge at 30 and joins, at 24 it sits 6 px inside and does
// not.
TEST(AssembleTextLines, ChainsNeighboursThatFaceEachOther) {
    struct Case {
        const char* name;
        std::vector<WordBox> words;
        std::vector<Segment> separators;
        Lines lines;
    } cases[] = {
        {"vertical ranges overlap by 5", {word(0, 0, 30, 20), word(33, 15, 30, 20)}, {}, {{0, 1}}},
        {"overlap of only 4", {word(0, 0, 30, 20), word(33, 16, 30, 20)}, {}, {{0}, {1}}},
        {"starts 5 px inside the previous word", {word(0, 0, 30, 20), word(25, 0, 30, 20)}, {}, {{0, 1}}},
        {"starts 6 px inside the previous word", {word(0, 0, 30, 20), word(24, 0, 30, 20)}, {}, {{0}, {1}}},
        {"equal centre x never joins", {word_at(50, 0, 20, 20), word_at(50, 4, 60, 20)}, {}, {{1}, {0}}},
        {"right to left in detection order", {word(100, 0, 30, 20), word(50, 0, 30, 20), word(0, 0, 30, 20)},
         {}, {{2, 1, 0}}},
        {"far apart on one baseline", {word(0, 0, 30, 20), word(500, 0, 30, 20)}, {}, {{0, 1}}},
        {"column separator between close words",
         {word(0, 0, 30, 20), word(34, 0, 30, 20)}, {{32, -10, 32, 40}}, {{0}, {1}}},
        {"separator elsewhere", {word(0, 0, 30, 20), word(34, 0, 30, 20)}, {{32, 30, 32, 40}}, {{0, 1}}},
        // Both candidates truncate to 100; the first in the working list
        // (smaller truncated left) wins although its centre is larger. The
        // third word, earlier still, has a larger centre.
        {"ties of truncated centre x",
         {word(60, 0, 25, 20), word_at(100.2f, 0, 10, 20), word_at(100.9f, 0, 20, 20), word_at(120, 0, 64, 20)},
         {}, {{0, 2}, {3}, {1}}},
        {"ties of truncated left keep detection order",
         {word(0, 0, 20, 20), word_at(40.7f, 0, 10, 20), word_at(40.2f, 0, 10, 20)}, {}, {{0, 1}, {2}}},
    };
    for (const auto& c : cases) {
        // Lines come back in the order they were started, each listed left to right, and
        // line_indices maps their words back to positions in the input.
        const auto lines = assemble_text_lines(c.words, c.separators);
        EXPECT_EQ(line_indices(lines, c.words), c.lines) << c.name;
    }
}

TEST(AssembleTextLines, DegenerateWords) {
    EXPECT_TRUE(assemble_text_lines({}, {}).empty());
    const std::vector<WordBox> one{word(3, 4, 5, 6)};
    EXPECT_EQ(line_indices(assemble_text_lines(one, {}), one), (Lines{{0}}));
    // Words that are not a number join nothing but still form lines.
    const std::vector<WordBox> odd{word(0, 0, 30, 20), WordBox{nan, nan, nan, nan, nan, nan}, word(35, 0, 30, 20),
                                   WordBox{40, 10, 0, 1, nan, 20}};
    // A NaN separator must not block or break chaining.
    const auto lines = assemble_text_lines(odd, {{nan, nan, nan, nan}});
    std::size_t words = 0;
    for (const auto& l : lines) words += l.words.size();
    // However odd the boxes, each input word ends up in some line.
    EXPECT_EQ(words, odd.size());
}

// Chaining written out plainly: scan the whole working list every step.
std::vector<TextLine> plain_chaining(const std::vector<WordBox>& words, const std::vector<Segment>& separators) {
    // One vertical side of a box: the mean x of its two corners and the y range they span.
    struct Edge {
        float mid_x, y0, y1;
    };
    const auto edges = [](const WordBox& w) {
        auto c = corners(w);
        // The two corners with the smallest x form the left edge, the other two the right edge;
        // the stable sort keeps corner order when x values tie.
        std::stable_sort(c.begin(), c.end(), [](PointF a, PointF b) { return a.x < b.x; });
        return std::pair{Edge{(c[0].x + c[1].x) / 2, min_number(c[0].y, c[1].y), max_number(c[0].y, c[1].y)},
                         Edge{(c[2].x + c[3].x) / 2, min_number(c[2].y, c[3].y), max_number(c[2].y, c[3].y)}};
    };
    std::vector<WordBox> working = words;
    // The working list is ordered by the bounding left truncated to int32 with saturation; stable
    // sorting keeps detection order among equal keys.
    std::stable_sort(working.begin(), working.end(), [](const WordBox& a, const WordBox& b) {
        return murkline::saturating_cast<std::int32_t>(bounding_rect(a).left) <
               murkline::saturating_cast<std::int32_t>(bounding_rect(b).left);
    });
    std::vector<TextLine> lines;
    while (!working.empty()) {
        // Each new line starts from the front of the working list, the word with the smallest
        // truncated left still unused.
        TextLine line{{working.front()}};
        working.erase(working.begin());
        for (;;) {
            const WordBox& last = line.words.back();
            const Edge right = edges(last).second;
            std::size_t best = working.size();
            for (std::size_t i = 0; i < working.size(); ++i) {
                const WordBox& q = working[i];
                const Edge left = edges(q).first;
                const float overlap = min_number(left.y1, right.y1) - max_number(left.y0, right.y0);
                // A candidate must lie strictly to the right by centre, start no more than 5 px
                // left of the last word's right edge, and share at least 5 px of height with it.
                bool ok = q.centre_x > last.centre_x && left.mid_x - right.mid_x >= -5.0f && overlap >= 5.0f;
                for (const auto& s : separators) {
                    // A separator crossing the segment between the two centres rules the candidate
                    // out.
                    if (ok && segments_cross({last.centre_x, last.centre_y, q.centre_x, q.centre_y}, s)) ok = false;
                }
                // The smallest truncated centre x wins; the strict comparison keeps the earliest
                // candidate in the working list on a tie.
                if (ok && (best == working.size() || murkline::saturating_cast<std::int32_t>(q.centre_x) <
                                                         murkline::saturating_cast<std::int32_t>(working[best].centre_x))) {
                    best = i;
                }
            }
            // With no acceptable neighbour the line is finished and the next one starts.
            if (best == working.size()) break;
            line.words.push_back(working[best]);
            working.erase(working.begin() + static_cast<std::ptrdiff_t>(best));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Sixteen seeded pages of twenty ragged lines; the fast assembly must reproduce the plain scan
// word for word.
TEST(AssembleTextLines, MatchesThePlainChaining) {
    // Ragged text lines, some tilted, tall and odd boxes among them.
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        std::uint32_t state = seed;
        const auto next = [&](float lo, float hi) {
            // Linear congruential step; the top 24 bits of the state divided by 2^24 give a
            // fraction in [0, 1), scaled into [lo, hi).
            state = state * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
        };
        std::vector<WordBox> words;
        for (int line = 0; line < 20; ++line) {
            float x = next(0, 40);
            for (int k = 0; k < 8; ++k) {
                const float w = next(10, 60), h = next(10, 22);
                // Tilt of up to 0.3 radians only on seeds divisible by three.
                const float angle = seed % 3 == 0 ? next(-0.3f, 0.3f) : 0.0f;
                // Centre at x + w / 2; lines sit 26 px apart with up to 6 px of vertical jitter.
                words.push_back(WordBox{x + w / 2, 26.0f * static_cast<float>(line) + next(-6, 6), std::sin(angle),
                                        std::cos(angle), w, h});
                // The gap to the next word runs from -8 to 14 px, so neighbours sometimes overlap.
                x += w + next(-8, 14);
            }
        }
        // Every fourth seed adds a box taller than many lines, two with a NaN centre and one far
        // off the page.
        if (seed % 4 == 0) {
            words.push_back(WordBox{100, 200, 0, 1, 30, 400});  // very tall
            words.push_back(WordBox{nan, 100, 0, 1, 20, 20});
            words.push_back(WordBox{150, nan, 0, 1, 20, 20});
            words.push_back(WordBox{3e7f, 3e7f, 0, 1, 20, 20});
        }
        // Shuffling makes detection order random, so the results depend on the tie rules as well
        // as the geometry.
        std::shuffle(words.begin(), words.end(), std::mt19937(seed));
        const std::vector<Segment> separators =
            seed % 2 ? std::vector<Segment>{} : std::vector<Segment>{{150, -50, 150, 600}, {-10, 260, 400, 260}};
        const auto got = assemble_text_lines(words, separators);
        const auto want = plain_chaining(words, separators);
        ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].words.size(), want[i].words.size()) << "seed " << seed << " line " << i;
            for (std::size_t k = 0; k < got[i].words.size(); ++k) {
                const WordBox& a = got[i].words[k];
                const WordBox& b = want[i].words[k];
                // Byte comparison lets boxes holding NaN match; a field-wise == would fail on
                // them, since NaN never equals itself.
                const bool same = std::memcmp(&a, &b, sizeof a) == 0;
                EXPECT_TRUE(same) << "seed " << seed << " line " << i << " word " << k;
            }
        }
    }
}

// The limit is 1.5 times the smaller height of the two words: for two 20 px words a gap of 30
// stays joined and 30.5 is cut. In the table row the gaps are 23, 75 and 89 against a limit of
// 25.5 at height 17. For the heading, 40 px exceeds 1.5 * 20 although it is well under 1.5 * 60.
TEST(CutLinesAtWideGaps, CutsOnlyWhereTheGapIsWiderThanOneAndAHalfWordHeights) {
    struct Case {
        const char* name;
        std::vector<WordBox> line;  // left to right
        std::vector<std::vector<int>> pieces;
    } cases[] = {
        {"ordinary word spacing", {word(0, 0, 40, 20), word(46, 0, 30, 20), word(80, 0, 50, 20)}, {{0, 1, 2}}},
        {"overlapping boxes", {word(0, 0, 40, 20), word(36, 0, 30, 20)}, {{0, 1}}},
        {"gap of exactly 1.5 heights", {word(0, 0, 40, 20), word(70, 0, 30, 20)}, {{0, 1}}},
        {"gap just wider", {word(0, 0, 40, 20), word(70.5f, 0, 30, 20)}, {{0}, {1}}},
        // A table row: a row number close to the name, the next cells far off.
        {"table row", {word(17, 31, 17, 17), word(57, 31, 105, 17), word(237, 31, 171, 17), word(497, 31, 101, 17)},
         {{0, 1}, {2}, {3}}},
        // The smaller height decides: 40 px is wide for 20 px text beside a 60 px heading.
        {"heading beside small text", {word(0, 0, 200, 60), word(240, 20, 50, 20)}, {{0}, {1}}},
    };
    for (const auto& c : cases) {
        const auto pieces = cut_lines_at_wide_gaps({TextLine{c.line}});
        EXPECT_EQ(line_indices(pieces, c.line), c.pieces) << c.name;
    }
    // Pieces take their line's place; lines without a wide gap pass unchanged.
    const std::vector<WordBox> a{word(0, 0, 40, 20), word(300, 0, 40, 20)};
    const std::vector<WordBox> b{word(0, 30, 40, 20)};
    const auto pieces = cut_lines_at_wide_gaps({TextLine{a}, TextLine{b}});
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].words, std::vector<WordBox>{a[0]});
    EXPECT_EQ(pieces[1].words, std::vector<WordBox>{a[1]});
    EXPECT_EQ(pieces[2].words, b);
    EXPECT_TRUE(cut_lines_at_wide_gaps({}).empty());
    // Geometry that is not a number gives no gap to cut at.
    const std::vector<WordBox> odd{word(0, 0, 40, 20), WordBox{nan, 10, 0, 1, 30, 20}, word(500, 0, 30, 20)};
    const auto kept = cut_lines_at_wide_gaps({TextLine{odd}});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].words.size(), 3u);
}

// word(0, 0.6f, 10, 20) centres at 10.6 and the two-word line averages 10 and 10.4 into 10.2; both
// keys truncate to 10, neither sorts before the other, and the sort keeps their input order.
TEST(LineCentreOrder, TruncatedKeysKeepInputOrderOnTies) {
    // Bounding centres: 30, 10.6, 10.2, 5 (a line's key is the mean of its
    // first and last word's centre).
    std::vector<TextLine> lines{
        {{word(0, 20, 10, 20)}},
        {{word(0, 0.6f, 10, 20)}},
        {{word(0, 0, 10, 20), word(20, 0.4f, 10, 20)}},
        {{word(0, 0, 10, 10)}},
    };
    EXPECT_EQ(line_centre_key(lines[1]), 10);
    EXPECT_EQ(line_centre_key(lines[2]), 10);
    EXPECT_FALSE(line_centre_order(lines[1], lines[2]));
    EXPECT_FALSE(line_centre_order(lines[2], lines[1]));
    auto sorted = lines;
    sort_lines_by_centre(sorted);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].words, lines[3].words);
    EXPECT_EQ(sorted[1].words, lines[1].words);
    EXPECT_EQ(sorted[2].words, lines[2].words);
    EXPECT_EQ(sorted[3].words, lines[0].words);
}

TEST(LineCentreOrderDeathTest, EmptyLineIsABrokenInvariant) {
    // Escaped parentheses: the death message is matched as a regular expression.
    EXPECT_DEATH(line_centre_key(TextLine{}), "assertion failed: !words.is_empty\\(\\)");
}

// Lines of one word each, given as (left, top, right), 20 px high.
std::vector<TextLine> one_word_lines(const std::vector<std::array<float, 3>>& specs) {
    std::vector<TextLine> lines;
    for (const auto& s : specs) lines.push_back(TextLine{{word(s[0], s[1], s[2] - s[0], 20)}});
    return lines;
}

// Maps each result line to the index of the input line with equal words; lines that match no input
// add nothing.
std::vector<int> order_of(const std::vector<TextLine>& result, const std::vector<TextLine>& input) {
    std::vector<int> ids;
    for (const auto& l : result) {
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i].words == l.words) ids.push_back(static_cast<int>(i));
        }
    }
    return ids;
}

TEST(GroupLinesIntoBlocks, FollowsOverlappingLinesDownEachColumn) {
    struct Case {
        const char* name;
        std::vector<std::array<float, 3>> lines;  // in centre order
        std::vector<Segment> separators;
        std::vector<int> order;
    } cases[] = {
        {"two columns", {{0, 10, 100}, {200, 20, 300}, {0, 30, 100}, {200, 40, 300}, {0, 50, 100}, {200, 60, 300}},
         {}, {0, 2, 4, 1, 3, 5}},
        {"distance plays no part", {{0, 0, 100}, {200, 10, 300}, {50, 900, 150}}, {}, {0, 2, 1}},
        {"touching x-ranges do not overlap", {{0, 0, 100}, {100, 30, 200}}, {}, {0, 1}},
        {"a chain through shifted lines", {{0, 0, 100}, {90, 30, 190}, {180, 60, 280}, {0, 90, 100}},
         {}, {0, 1, 2, 3}},
        // The third line overlaps the first but lies beyond a separator.
        {"horizontal separator", {{0, 10, 100}, {300, 30, 400}, {0, 50, 100}},
         {{-10, 40, 110, 40}}, {0, 1, 2}},
        {"no separator in the way", {{0, 10, 100}, {300, 30, 400}, {0, 50, 100}},
         {{-10, 5, 110, 5}}, {0, 2, 1}},
        // Lines passed over by the scan are not looked at again.
        {"scan does not go back", {{0, 0, 100}, {150, 10, 250}, {90, 20, 160}}, {}, {0, 2, 1}},
    };
    for (const auto& c : cases) {
        const auto input = one_word_lines(c.lines);
        const auto result = group_lines_into_blocks(input, c.separators);
        EXPECT_EQ(order_of(result, input), c.order) << c.name;
    }
    EXPECT_TRUE(group_lines_into_blocks({}, {}).empty());
}

TEST(LayoutTextLines, SplitsColumnsAndReadsThemOneAfterTheOther) {
    // Two columns of six lines, three words each; the columns sit on the
    // same baselines, 80 px apart.
    std::vector<WordBox> words;
    // Each column spans 114 px of x (three 34 px words, 40 px apart), on rows 30 px apart.
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 2; ++col) {
            for (int k = 0; k < 3; ++k) {
                words.push_back(word(static_cast<float>(col * 200 + k * 40), static_cast<float>(row * 30), 34, 20));
            }
        }
    }
    const auto lines = layout_text_lines(words);
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The whole left column is read first, then the right, top to bottom within each.
        const int col = i < 6 ? 0 : 1;
        const int row = static_cast<int>(i % 6);
        ASSERT_EQ(lines[i].words.size(), 3u) << i;
        EXPECT_EQ(lines[i].words[0], word(static_cast<float>(col * 200), static_cast<float>(row * 30), 34, 20)) << i;
    }
    EXPECT_TRUE(layout_text_lines({}).empty());
    // A single word gives a single line.
    EXPECT_EQ(layout_text_lines({word(1, 2, 3, 4)}).size(), 1u);
}

TEST(LayoutTextLines, ReadsTheCellsOfATableRowAsLinesOfTheirOwn) {
    // One row of cells whose only gaps are the column gaps: no separator can
    // be told from them, and chaining alone would glue the row together.
    const std::vector<WordBox> row{word(20, 30, 120, 17), word(240, 30, 170, 17), word(500, 30, 100, 17),
                                   word(680, 30, 90, 17)};
    const auto lines = layout_text_lines(row);
    ASSERT_EQ(lines.size(), row.size());
    for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(lines[i].words, std::vector<WordBox>{row[i]}) << i;
}

}  // namespace
}  // namespace inkscan
