#include "stages/recognition/char_boxes.hpp"

#include <gtest/gtest.h>

#include "stages/engine.hpp"
#include "stages/utf8.hpp"

namespace inkscan {
namespace {

// A level rectangle polygon from (left, top) to (right, bottom), in the
// order build_line_polygon gives for one word.
std::vector<IPoint> rect_polygon(int left, int top, int right, int bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

DecodedLine decoded(std::vector<IPoint> polygon, std::uint32_t target_width, std::vector<DecodedStep> steps,
                    std::uint32_t input_width, std::uint32_t step_count) {
    DecodedLine d;
    d.line.polygon = std::move(polygon);
    d.line.target_width = target_width;
    d.steps = std::move(steps);
    d.input_width = input_width;
    d.step_count = step_count;
    return d;
}

const std::u32string& alphabet() {
    static const auto a = utf8_to_code_points(default_alphabet());
    return a;
}

TEST(CharBoxes, StepsMapThroughStepWidthAndXScale) {
    // input_width 500 over 125 steps: 4 columns a step; 300 px over 500 columns: 0.6.
    auto line = decoded(rect_polygon(100, 20, 400, 40), 500, {{12, 10}, {13, 15}}, 500, 125);
    auto chars = line_chars(alphabet(), line);
    ASSERT_TRUE(chars.has_value());
    ASSERT_EQ(chars->size(), 2u);
    // Columns 40 to 60 of the line image: x 124 to 136 in the image.
    EXPECT_EQ((*chars)[0].rect, (PixelRect{124, 20, 136, 40}));
    EXPECT_EQ((*chars)[0].ch, alphabet()[11]);
    // The last character runs to the line's right edge.
    EXPECT_EQ((*chars)[1].rect, (PixelRect{136, 20, 400, 40}));
}

TEST(CharBoxes, ClassesIndexTheAlphabetFromOne) {
    auto line = decoded(rect_polygon(0, 0, 960, 10), 960, {{1, 0}, {44, 10}, {49, 20}, {96, 30}}, 960, 40);
    auto chars = line_chars(alphabet(), line);
    ASSERT_TRUE(chars.has_value());
    std::u32string text;
    for (const auto& c : *chars) text.push_back(c.ch);
    EXPECT_EQ(text, U" EEz");
}

TEST(CharBoxes, TheRunnerUpTravelsWithItsCharacter) {
    // Class 85 is 'o', class 1 the space and class 2 '0'.
    auto line = decoded(rect_polygon(0, 0, 960, 10), 960, {{85, 0, 2}, {1, 10, 0}}, 960, 40);
    auto chars = line_chars(alphabet(), line);
    ASSERT_TRUE(chars.has_value());
    ASSERT_EQ(chars->size(), 2u);
    EXPECT_EQ((*chars)[0].ch, U'o');
    EXPECT_EQ((*chars)[0].runner_up, U'0');
    EXPECT_EQ((*chars)[1].runner_up, 0u);
}

TEST(CharBoxes, StepsStartingAtOrPastTheRightEdgeAreDropped) {
    // step_width 10, x_scale 1: position 10 starts at column 100 = the right edge.
    auto line = decoded(rect_polygon(0, 0, 100, 10), 100, {{20, 2}, {21, 10}, {22, 12}}, 100, 10);
    auto chars = line_chars(alphabet(), line);
    ASSERT_TRUE(chars.has_value());
    ASSERT_EQ(chars->size(), 1u);
    EXPECT_EQ((*chars)[0].rect, (PixelRect{20, 0, 100, 10}));
}

TEST(CharBoxes, NoCharacterMeansNoLine) {
    EXPECT_FALSE(line_chars(alphabet(), decoded(rect_polygon(0, 0, 100, 10), 100, {}, 100, 10)).has_value());
    EXPECT_FALSE(
        line_chars(alphabet(), decoded(rect_polygon(0, 0, 100, 10), 100, {{5, 10}, {6, 11}}, 100, 10)).has_value());
}

TEST(CharBoxes, TiltedLineBoxesFollowThePolygon) {
    // Rises by 20 px over 200 px: top edge from y 40 to 20, bottom from 60 to 40.
    std::vector<IPoint> polygon{{0, 40}, {200, 20}, {200, 40}, {0, 60}};
    auto line = decoded(polygon, 200, {{20, 0}, {21, 18}}, 200, 20);
    auto chars = line_chars(alphabet(), line);
    ASSERT_TRUE(chars.has_value());
    ASSERT_EQ(chars->size(), 2u);
    EXPECT_EQ((*chars)[0].rect, (PixelRect{0, 22, 180, 60}));
    EXPECT_EQ((*chars)[1].rect, (PixelRect{180, 20, 200, 42}));
    EXPECT_LT((*chars)[1].rect.top, (*chars)[0].rect.top);
}

TEST(PolygonSliceRect, ClipsEdgesToTheColumnRange) {
    const std::vector<IPoint> slope{{0, 0}, {100, 50}, {100, 60}, {0, 10}};
    struct Case {
        int x0, x1;
        PixelRect want;
    };
    const Case cases[] = {
        {0, 100, {0, 0, 100, 60}},
        {20, 40, {20, 10, 40, 30}},   // y at 20 is 10 on top, 20 on the bottom; at 40: 20 and 30
        {50, 50, {50, 25, 50, 35}},   // a zero-width slice still has its height
        {95, 200, {95, 48, 100, 60}}, // past the right end keeps the edge's own end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(polygon_slice_rect(slope, c.x0, c.x1), c.want) << c.x0 << ".." << c.x1;
    }
}

TEST(PolygonSliceRectDeathTest, NoOverlappingEdgeIsABrokenInvariant) {
    const std::vector<IPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_DEATH(polygon_slice_rect(square, 20, 30), "invalid X coords");
}

}  // namespace
}  // namespace inkscan
