/*
 * Tests prepare_input, which checks that the byte count is a whole number of 1, 3 or 4 bytes per
 * pixel and turns each pixel into one luma value shifted into -0.5 to 0.5, laid out as a 1 x
 * height x width tensor.
 */
#include "stages/detection/preprocess.hpp"

#include <gtest/gtest.h>

namespace inkscan {
namespace {

TEST(PrepareInput, RefusesEmptyImagesAndPartialPixels) {
    const std::vector<std::uint8_t> bytes(30, 0);
    struct Case {
        std::uint32_t w, h;
        std::size_t len;
        const char* message;
    };
    // The channel count is the length divided by width * height: no pixels, 2 bytes or 5 bytes per
    // pixel are refused, while 12 bytes over 8 pixels is no whole number.
    const Case cases[] = {
        {0, 0, 0, "channel count is not 1, 3 or 4"},
        {0, 10, 30, "channel count is not 1, 3 or 4"},
        {4, 2, 12, "data length is not a multiple of `width * height`"},
        {5, 3, 30, "channel count is not 1, 3 or 4"},  // two bytes a pixel
        {1, 1, 5, "channel count is not 1, 3 or 4"},
    };
    for (const auto& c : cases) {
        auto t = prepare_input(std::span(bytes.data(), c.len), c.w, c.h);
        ASSERT_FALSE(t.ok()) << c.w << "x" << c.h;
        EXPECT_EQ(t.error(), c.message);
    }
}

TEST(PrepareInput, WeighsTheChannelsInOrder) {
    const std::vector<std::uint8_t> rgb{255, 255, 255, 0, 0, 0, 10, 200, 30};
    auto t = prepare_input(rgb, 3, 1);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->shape, (std::vector<int>{1, 1, 3}));
    // EXPECT_EQ with this exact expression pins the order of the float operations, with 0.5
    // subtracted right after the red term.
    EXPECT_EQ(t->data[0], ((255.0f / 255.0f) * 0.299f - 0.5f) + (255.0f / 255.0f) * 0.587f + (255.0f / 255.0f) * 0.114f);
    EXPECT_NEAR(t->data[0], 0.5f, 1e-6f);
    EXPECT_EQ(t->data[1], -0.5f);
    const float want = ((10.0f / 255.0f) * 0.299f - 0.5f) + (200.0f / 255.0f) * 0.587f + (30.0f / 255.0f) * 0.114f;
    EXPECT_EQ(t->data[2], want);
}

TEST(PrepareInput, AlphaIsIgnoredAndGreyMapsToTheFullRange) {
    const std::vector<std::uint8_t> rgb{12, 34, 56, 200, 100, 0};
    const std::vector<std::uint8_t> rgba{12, 34, 56, 0, 200, 100, 0, 255};
    auto a = prepare_input(rgb, 2, 1);
    auto b = prepare_input(rgba, 2, 1);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->data, b->data);

    const std::vector<std::uint8_t> grey{0, 255, 51, 0};
    auto g = prepare_input(grey, 2, 2);
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->shape, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(g->data[0], -0.5f);
    EXPECT_EQ(g->data[1], 0.5f);
    // 51 / 255 is 0.2, shifted down by 0.5.
    EXPECT_FLOAT_EQ(g->data[2], 0.2f - 0.5f);
}

}  // namespace
}  // namespace inkscan
