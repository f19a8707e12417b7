/*
 * Checks build_dib_v5, which turns a top-down RGBA buffer into a 124-byte bitmap header followed
 * by BGRA pixel rows stored bottom-up and refuses buffers too short for the stated size. It also
 * checks bmp_file_from_dib, which puts a 14-byte file header in front of that block.
 */
#include "platform/dib_v5.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace murkline::app {
namespace {

// Reads four bytes at `at` as a little-endian value; the top byte is widened before the 24-bit
// shift so a byte of 128 or more does not overflow a signed int.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST(DibV5, TwoByOneImageByteForByte) {
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 255, 1, 2, 3, 255};
    auto dib = build_dib_v5(rgba, 2, 1);
    ASSERT_TRUE(dib);
    // 132 is the 124-byte header plus 2 pixels of 4 bytes each.
    ASSERT_EQ(dib->size(), 132u);
    std::vector<std::uint8_t> expected(124, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) expected[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 124, 4);
    put(4, 2, 4);
    put(8, 1, 4);
    put(12, 1, 2);
    put(14, 32, 2);
    put(16, 3, 4);
    put(20, 8, 4);
    put(40, 0x00FF0000, 4);
    put(44, 0x0000FF00, 4);
    put(48, 0x000000FF, 4);
    put(52, 0xFF000000, 4);
    put(56, 0x73524742, 4);
    put(108, 4, 4);
    // Pixels follow as blue, green, red, alpha, so 10, 20, 30 becomes 30, 20, 10.
    expected.insert(expected.end(), {30, 20, 10, 255, 3, 2, 1, 255});
    EXPECT_EQ(*dib, expected);
}

TEST(DibV5, RowsAreStoredBottomUp) {
    const std::vector<std::uint8_t> rgba = {1, 1, 1, 255, 2, 2, 2, 255};  // 1 x 2: top row 1, bottom row 2
    auto dib = build_dib_v5(rgba, 1, 2);
    ASSERT_TRUE(dib);
    EXPECT_EQ((*dib)[124], 2);
    EXPECT_EQ((*dib)[128], 1);
}

TEST(DibV5, RefusesBufferShorterThanTheImage) {
    const std::vector<std::uint8_t> rgba(7, 0);
    EXPECT_FALSE(build_dib_v5(rgba, 2, 1));
    // A width of 0x80000000 needs 2^33 bytes for one row, more than 32 bits hold; that is refused
    // too.
    EXPECT_FALSE(build_dib_v5(rgba, 0x80000000u, 1));
}

TEST(DibV5, BmpFileWrapsTheBlockWithAFileHeader) {
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 255};
    auto dib = build_dib_v5(rgba, 1, 1);
    ASSERT_TRUE(dib);
    std::vector<std::uint8_t> bmp = bmp_file_from_dib(*dib);
    ASSERT_EQ(bmp.size(), 14u + 128u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // 142 is 14 + 128 file bytes; 138 is 14 + 124, the offset where the pixels start.
    EXPECT_EQ(u32(bmp, 2), 142u);
    EXPECT_EQ(u32(bmp, 10), 138u);
    EXPECT_EQ(u32(bmp, 14), 124u);
}

}  // namespace
}  // namespace murkline::app
