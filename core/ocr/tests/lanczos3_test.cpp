#include "lanczos3.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace murkline {
namespace {

TEST(Lanczos3, WeightIsTheWindowedSinc) {
    EXPECT_DOUBLE_EQ(lanczos3_weight(0.0), 1.0);
    EXPECT_NEAR(lanczos3_weight(1.0), 0.0, 1e-12);
    EXPECT_NEAR(lanczos3_weight(0.5), (std::sin(M_PI / 2) / (M_PI / 2)) * (std::sin(M_PI / 6) / (M_PI / 6)), 1e-12);
    EXPECT_EQ(lanczos3_weight(3.0), 0.0);
    EXPECT_EQ(lanczos3_weight(-3.5), 0.0);
}

TEST(Lanczos3, DoublesBothSidesAndKeepsFlatColour) {
    RgbPixmap flat(7, 3);
    for (std::size_t i = 0; i < flat.pixels.size(); i += 3) flat.pixels[i] = 10, flat.pixels[i + 1] = 128, flat.pixels[i + 2] = 250;
    const auto big = enlarge_twice_lanczos3(flat);
    ASSERT_EQ(big.width, 14u);
    ASSERT_EQ(big.height, 6u);
    for (std::size_t i = 0; i < big.pixels.size(); i += 3) {
        ASSERT_EQ(big.pixels[i], 10);
        ASSERT_EQ(big.pixels[i + 1], 128);
        ASSERT_EQ(big.pixels[i + 2], 250);
    }
    const auto one = enlarge_twice_lanczos3(RgbPixmap(1, 1));
    EXPECT_EQ(one.width, 2u);
    EXPECT_EQ(one.height, 2u);
}

// The separable filter equals the two-dimensional sum it factors.
TEST(Lanczos3, MatchesTheDirectTwoDimensionalSum) {
    std::mt19937 rng(3);
    RgbPixmap image(9, 70);  // taller than one strip of output rows
    for (auto& b : image.pixels) b = static_cast<std::uint8_t>(rng());
    const auto big = enlarge_twice_lanczos3(image);
    auto weights = [](int n, int i) {
        const double centre = (i + 0.5) / 2.0;
        std::vector<double> w(static_cast<std::size_t>(n));
        double sum = 0;
        for (int j = 0; j < n; ++j) sum += (w[static_cast<std::size_t>(j)] = lanczos3_weight(j + 0.5 - centre));
        for (auto& v : w) v /= sum;
        return w;
    };
    int worst = 0;
    for (int y = 0; y < 140; ++y) {
        const auto wy = weights(70, y);
        for (int x = 0; x < 18; ++x) {
            const auto wx = weights(9, x);
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int sy = 0; sy < 70; ++sy) {
                    for (int sx = 0; sx < 9; ++sx) acc += wy[static_cast<std::size_t>(sy)] * wx[static_cast<std::size_t>(sx)] * image.at(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy))[c];
                }
                const int want = static_cast<int>(std::clamp(std::round(acc), 0.0, 255.0));
                worst = std::max(worst, std::abs(want - big.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[c]));
            }
        }
    }
    // Float rounding of the intermediate may move a value by one step.
    EXPECT_LE(worst, 1);
}

TEST(Lanczos3, OvershootIsClamped) {
    RgbPixmap edge(8, 1);
    for (std::uint32_t x = 4; x < 8; ++x) std::fill_n(edge.at(x, 0), 3, std::uint8_t{255});
    const auto big = enlarge_twice_lanczos3(edge);
    // The ringing next to the step would go below 0 and above 255.
    EXPECT_EQ(big.at(6, 0)[0], 0);
    EXPECT_EQ(big.at(9, 0)[0], 255);
}

}  // namespace
}  // namespace murkline
