#include "stages/refinement/text_items.hpp"

#include <gtest/gtest.h>

namespace inkscan {
namespace {

RecognizedChar ch(char32_t c, int left, int width, int top = 10, int height = 20) {
    return RecognizedChar{c, PixelRect{left, top, left + width, top + height}};
}

TEST(ToOcrLine, NarrowSpacesGoWideSpacesStay) {
    // Characters 10 wide: the median is 10, spaces between letters go in
    // gaps below 5.
    const RecognizedLine narrow{ch('a', 0, 10), ch(' ', 10, 2), ch('b', 14, 10)};
    auto line = to_ocr_line(narrow, 1.0, false);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "ab");
    EXPECT_EQ(line->byte_boxes.size(), 2u);
    // The line box still covers the dropped space.
    EXPECT_EQ(line->x, 0);
    EXPECT_EQ(line->w, 24);

    const RecognizedLine wide{ch('a', 0, 10), ch(' ', 10, 6), ch('b', 16, 10)};
    line = to_ocr_line(wide, 1.0, false);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "a b");
    ASSERT_EQ(line->byte_boxes.size(), 3u);
    EXPECT_EQ(line->byte_boxes[1], (murkline::BoxF{10, 10, 6, 20}));
}

TEST(ToOcrLine, BetweenLettersOrDigitsHalfACharacterIsAWordGap) {
    // Median 10: a gap of 5 keeps the space between letters, digits and plus
    // signs (a proportional font's word gap) but not next to punctuation,
    // whose thin glyphs leave that much blank inside a word of a fixed-width
    // font.
    struct Case {
        char32_t before, after;
        int gap;
        const char* text;
    };
    const Case cases[] = {
        {'a', 'b', 5, "a b"}, {'2', 'r', 5, "2 r"}, {'k', '4', 5, "k 4"}, {'a', 'b', 4, "ab"},
        {'5', '.', 5, "5."},  {':', 'f', 5, ":f"},  {'9', '.', 6, "9 ."}, {'r', '+', 5, "r +"}, {'s', '-', 5, "s-"},
    };
    for (const Case& c : cases) {
        const RecognizedLine chars{ch('x', -10, 10), ch(c.before, 0, 10), ch(' ', 10, c.gap),
                                   ch(c.after, 10 + c.gap, 10)};
        auto line = to_ocr_line(chars, 1.0, false);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->text.substr(1), c.text) << "gap " << c.gap;
    }
}

TEST(ToOcrLine, ARunOfSpacesGoesOrStaysAsAWhole) {
    const RecognizedLine run{ch('a', 0, 10), ch(' ', 10, 1), ch(' ', 11, 1), ch('b', 13, 10), ch(' ', 24, 10),
                             ch(' ', 34, 10), ch('c', 44, 10)};
    auto line = to_ocr_line(run, 1.0, false);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "ab  c");
}

TEST(ToOcrLine, OuterSpacesStayAndBlankLinesGiveNothing) {
    auto padded = to_ocr_line({ch(' ', 0, 5), ch('a', 5, 10), ch('b', 15, 10), ch(' ', 25, 5)}, 1.0, false);
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->text, " ab ");
    EXPECT_FALSE(to_ocr_line({ch(' ', 0, 5), ch(' ', 5, 5)}, 1.0, false).has_value());
    EXPECT_FALSE(to_ocr_line({}, 1.0, false).has_value());
}

TEST(ToOcrLine, ZeroWidthCharactersKeepEverySpace) {
    auto line = to_ocr_line({ch('a', 0, 0), ch(' ', 0, 0), ch('b', 0, 0)}, 1.0, false);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "a b");
}

TEST(ToOcrLine, EveryByteOfACharacterGetsItsBox) {
    auto line = to_ocr_line({ch(U'\u20AC', 0, 12), ch('1', 12, 8)}, 1.0, false);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "\xE2\x82\xAC" "1");
    ASSERT_EQ(line->byte_boxes.size(), 4u);
    EXPECT_EQ(line->byte_boxes[0], line->byte_boxes[2]);
    EXPECT_EQ(line->byte_boxes[2], (murkline::BoxF{0, 10, 12, 20}));
    EXPECT_EQ(line->byte_boxes[3], (murkline::BoxF{12, 10, 8, 20}));
}

TEST(ToOcrLine, ScaleHalvesEveryBoxOfTheEnlargedPass) {
    auto line = to_ocr_line({ch('a', 10, 20, 40, 30), ch('b', 31, 20, 42, 30)}, 2.0, true);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->upscaled);
    EXPECT_EQ(line->confidence, 1.0f);
    EXPECT_EQ(line->byte_boxes[0], (murkline::BoxF{5, 20, 10, 15}));
    EXPECT_EQ(line->byte_boxes[1], (murkline::BoxF{15.5, 21, 10, 15}));
    EXPECT_EQ(line->x, 5);
    EXPECT_EQ(line->y, 20);
    EXPECT_EQ(line->w, 20.5);
    EXPECT_EQ(line->h, 16);
}

TEST(ToOcrLine, RunnerUpsBecomeAlternativesOverTheirCharactersBytes) {
    RecognizedChar euro = ch(U'\u20AC', 0, 12), zero = ch('0', 12, 8), one = ch('1', 25, 8);
    euro.runner_up = U'E';
    euro.runner_up_gap = 1.5f;
    zero.runner_up = U'O';
    zero.runner_up_gap = 0.5f;
    // The narrow space goes, and the offsets after it follow the kept text.
    auto line = to_ocr_line({euro, ch(' ', 20, 1), zero, one}, 1.0, false);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "\xE2\x82\xAC" "01");
    const std::vector<murkline::OcrAlternative> expected{{0, 3, "E", 1.5f}, {3, 4, "O", 0.5f}};
    EXPECT_EQ(line->alternatives, expected);
}

}  // namespace
}  // namespace inkscan
