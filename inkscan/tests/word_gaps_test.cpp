#include "word_gaps.hpp"

#include <gtest/gtest.h>

#include <string>

#include "layout_fixtures.hpp"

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

}  // namespace
}  // namespace inkscan
