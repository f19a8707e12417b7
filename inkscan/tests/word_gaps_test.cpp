#include "stages/refinement/word_gaps.hpp"

#include <gtest/gtest.h>

#include <string>

#include "layout_fixtures.hpp"
#include "stages/refinement/text_items.hpp"

namespace inkscan {
namespace {

using testing::word;

// Characters of a line 17 px high at y 31 given by text and the left edge
// of each box; each box reaches to the next one's left edge, the last to
// `right`, as the decoder's steps make them.
RecognizedLine chars_of(const std::u32string& text, const std::vector<std::int32_t>& lefts, std::int32_t right) {
    RecognizedLine line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int32_t end = i + 1 < text.size() ? lefts[i + 1] : right;
        line.push_back({text[i], PixelRect{lefts[i], 31, end, 48}});
    }
    return line;
}

std::u32string text_of(const RecognizedLine& line) {
    std::u32string s;
    for (const auto& c : line) s.push_back(c.ch);
    return s;
}

TEST(MarkWordGaps, PutsASpaceOverEveryGapBetweenWords) {
    struct Case {
        const char* name;
        std::vector<WordBox> words;
        RecognizedLine chars;
        std::u32string text;
        std::vector<std::pair<std::int32_t, std::int32_t>> columns;  // left and right of each box
    } cases[] = {
        // "UP" read straight into "192": the P reached over the gap.
        {"no space read",
         {word(151, 31, 27, 17), word(273, 31, 40, 17)},
         chars_of(U"UP19", {156, 165, 276, 290}, 313),
         U"UP 19",
         {{156, 165}, {165, 178}, {178, 273}, {276, 290}, {290, 313}}},
        {"the space read in the gap spans it",
         {word(13, 31, 45, 17), word(151, 31, 27, 17)},
         chars_of(U"eo UP", {21, 44, 53, 156, 165}, 178),
         U"eo UP",
         {{21, 44}, {44, 53}, {58, 151}, {156, 165}, {165, 178}}},
        {"several gaps between two characters give one space",
         {word(0, 31, 40, 17), word(60, 31, 10, 17), word(100, 31, 40, 17)},
         chars_of(U"ab", {5, 105}, 140),
         U"a b",
         {{5, 40}, {40, 60}, {105, 140}}},
        {"touching words",
         {word(0, 31, 40, 17), word(40, 31, 40, 17)},
         chars_of(U"ab", {5, 45}, 80),
         U"ab",
         {{5, 45}, {45, 80}}},
        {"one word", {word(0, 31, 80, 17)}, chars_of(U"a b", {5, 40, 45}, 80), U"a b", {{5, 40}, {40, 45}, {45, 80}}},
        // The recogniser read nothing in the first word: no character before the gap.
        {"gap before the first character",
         {word(0, 31, 40, 17), word(100, 31, 40, 17)},
         chars_of(U"ab", {105, 120}, 140),
         U"ab",
         {{105, 120}, {120, 140}}},
    };
    for (auto& c : cases) {
        mark_word_gaps(c.chars, c.words);
        EXPECT_EQ(text_of(c.chars), c.text) << c.name;
        ASSERT_EQ(c.chars.size(), c.columns.size()) << c.name;
        for (std::size_t i = 0; i < c.chars.size(); ++i) {
            EXPECT_EQ(c.chars[i].rect.left, c.columns[i].first) << c.name << " #" << i;
            EXPECT_EQ(c.chars[i].rect.right, c.columns[i].second) << c.name << " #" << i;
            // Upright words: every box keeps the line's height.
            EXPECT_EQ(c.chars[i].rect.top, 31) << c.name << " #" << i;
            EXPECT_EQ(c.chars[i].rect.bottom, 48) << c.name << " #" << i;
        }
    }
}

// A light grey image 60 px wide with dark ink blocks, each (x0, x1) over
// rows 10 to 30, and optionally an underline over the whole width.
Tensor ink_image(const std::vector<std::pair<int, int>>& blocks, bool underline = false) {
    Tensor t({1, 40, 60}, 0.45f);
    for (const auto& [x0, x1] : blocks) {
        for (int y = 10; y < 30; ++y) {
            for (int x = x0; x < x1; ++x) t.data[static_cast<std::size_t>(y * 60 + x)] = -0.4f;
        }
    }
    if (underline) {
        for (int x = 0; x < 60; ++x) t.data[static_cast<std::size_t>(29 * 60 + x)] = -0.4f;
    }
    return t;
}

RecognizedLine boxes_of(const std::u32string& text, const std::vector<std::pair<std::int32_t, std::int32_t>>& columns) {
    RecognizedLine line;
    for (std::size_t i = 0; i < text.size(); ++i) line.push_back({text[i], {columns[i].first, 8, columns[i].second, 32}});
    return line;
}

TEST(FitSpacesToInk, SpacesSpanTheGapInTheInkAndGoWhereThereIsNone) {
    struct Case {
        const char* name;
        Tensor image;
        RecognizedLine chars;
        std::vector<std::pair<std::int32_t, std::int32_t>> columns;  // after fitting
        std::string text;                                            // of the OcrLine
    } cases[] = {
        // The space's own step is 3 px, well below 0.6 of the glyphs' 14 and
        // 17 px, but the ink leaves 10 px free: the space stays.
        {"narrow step over a real gap", ink_image({{10, 20}, {30, 40}}),
         boxes_of(U"a b", {{8, 22}, {22, 25}, {25, 42}}), {{8, 20}, {20, 30}, {30, 42}}, "a b"},
        {"underlined", ink_image({{10, 20}, {30, 40}}, true), boxes_of(U"a b", {{8, 22}, {22, 25}, {25, 42}}),
         {{8, 20}, {20, 30}, {30, 42}}, "a b"},
        // A space read where the glyphs touch has no gap to stand for.
        {"glyphs touch", ink_image({{10, 20}, {20, 30}}), boxes_of(U"a b", {{8, 18}, {18, 24}, {24, 32}}),
         {{8, 18}, {18, 18}, {18, 32}}, "ab"},
        {"two spaces in one run", ink_image({{10, 20}, {30, 40}}),
         boxes_of(U"a  b", {{8, 22}, {22, 24}, {24, 26}, {26, 42}}), {{8, 20}, {20, 30}, {20, 30}, {30, 42}}, "a  b"},
        {"leading and trailing spaces stay", ink_image({{10, 20}}), boxes_of(U" a ", {{0, 8}, {8, 22}, {22, 30}}),
         {{0, 8}, {8, 22}, {22, 30}}, " a "},
    };
    for (auto& c : cases) {
        fit_spaces_to_ink(c.chars, c.image);
        ASSERT_EQ(c.chars.size(), c.columns.size()) << c.name;
        for (std::size_t i = 0; i < c.chars.size(); ++i) {
            EXPECT_EQ(c.chars[i].rect.left, c.columns[i].first) << c.name << " #" << i;
            EXPECT_EQ(c.chars[i].rect.right, c.columns[i].second) << c.name << " #" << i;
        }
        const auto line = to_ocr_line(c.chars, 1.0, false);
        ASSERT_TRUE(line.has_value()) << c.name;
        EXPECT_EQ(line->text, c.text) << c.name;
    }
    // No usable image: nothing changes.
    auto chars = boxes_of(U"a b", {{8, 22}, {22, 25}, {25, 42}});
    const auto before = chars;
    fit_spaces_to_ink(chars, Tensor({40, 60}, 0.0f));
    EXPECT_EQ(chars, before);
}

// A recompressed screenshot: the background around the glyph varies by 0.1
// (rows 8 and 31, above and below the ink), and ringing 0.3 off the
// background runs on for four columns past the glyph's ink.
Tensor ringing_image() {
    Tensor t = ink_image({{10, 20}});
    for (int x = 0; x < 60; ++x) {
        const float noise = x % 3 == 0 ? 0.0f : (x % 3 == 1 ? -0.1f : 0.1f);
        t.data[static_cast<std::size_t>(8 * 60 + x)] += noise;
        t.data[static_cast<std::size_t>(31 * 60 + x)] += noise;
    }
    for (int y = 10; y < 30; ++y) {
        for (int x = 20; x < 24; ++x) t.data[static_cast<std::size_t>(y * 60 + x)] = 0.15f;
    }
    return t;
}

TEST(ReachLineEndsToInk, RingingOnANoisyBackgroundIsNoInk) {
    auto chars = boxes_of(U"a", {{14, 18}});
    reach_line_ends_to_ink(chars, ringing_image());
    EXPECT_EQ(chars[0].rect.left, 10);
    EXPECT_EQ(chars[0].rect.right, 20);
}

TEST(ReachLineEndsToInk, TheEndGlyphsTakeTheInkPastTheirBoxes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> ink;
        RecognizedLine chars;
        std::vector<std::pair<std::int32_t, std::int32_t>> columns;  // after reaching
    } cases[] = {
        {"box starts and ends inside the ink", {{10, 20}, {30, 40}}, boxes_of(U"ab", {{14, 25}, {25, 36}}),
         {{10, 25}, {25, 40}}},
        {"ink two blank columns away is another word's", {{2, 7}, {10, 20}}, boxes_of(U"a", {{14, 18}}),
         {{10, 20}}},
        {"at most the glyph's own width", {{4, 20}}, boxes_of(U"a", {{16, 20}}), {{12, 20}}},
        {"boxes already over the ink stay", {{10, 20}, {30, 40}}, boxes_of(U"ab", {{8, 25}, {25, 42}}),
         {{8, 25}, {25, 42}}},
        {"spaces at the ends are passed over", {{10, 20}, {30, 40}},
         boxes_of(U" ab ", {{0, 14}, {14, 25}, {25, 36}, {36, 50}}), {{0, 14}, {10, 25}, {25, 40}, {36, 50}}},
    };
    for (auto& c : cases) {
        reach_line_ends_to_ink(c.chars, ink_image(c.ink));
        ASSERT_EQ(c.chars.size(), c.columns.size()) << c.name;
        for (std::size_t i = 0; i < c.chars.size(); ++i) {
            EXPECT_EQ(c.chars[i].rect.left, c.columns[i].first) << c.name << " #" << i;
            EXPECT_EQ(c.chars[i].rect.right, c.columns[i].second) << c.name << " #" << i;
        }
    }
    // No usable image, or no glyph: nothing changes.
    auto chars = boxes_of(U"ab", {{14, 25}, {25, 36}});
    const auto before = chars;
    reach_line_ends_to_ink(chars, Tensor({40, 60}, 0.0f));
    EXPECT_EQ(chars, before);
    RecognizedLine blank = boxes_of(U"  ", {{0, 5}, {5, 10}});
    reach_line_ends_to_ink(blank, ink_image({{0, 10}}));
    EXPECT_EQ(blank, boxes_of(U"  ", {{0, 5}, {5, 10}}));
}

}  // namespace
}  // namespace inkscan
