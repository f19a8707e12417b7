/*
 * Tests the saturating casts and rounding, the version, variant and text round trip of random
 * UUIDs, the UUID parser's refusals, and the length and alphabet of random alphanumeric strings.
 */
#include "common/numeric.hpp"
#include "common/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace murkline {
namespace {

TEST(SaturatingCast, TruncatesSaturatesAndMapsNanToZero) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(saturating_cast<std::int32_t>(2.9), 2);
    EXPECT_EQ(saturating_cast<std::int32_t>(-2.9), -2);
    // NaN gives 0, fractions truncate toward zero, and out-of-range values, infinities included,
    // clamp to the bounds of the target type.
    EXPECT_EQ(saturating_cast<std::int32_t>(std::nan("")), 0);
    EXPECT_EQ(saturating_cast<std::int32_t>(inf), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturating_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturating_cast<std::uint8_t>(-3.0), 0);
    EXPECT_EQ(saturating_cast<std::uint8_t>(300.0), 255);
    EXPECT_EQ(saturating_cast<std::int64_t>(1e30), std::numeric_limits<std::int64_t>::max());
    // A value just past the uint32 maximum is brought back to that maximum by truncation.
    EXPECT_EQ(saturating_cast<std::uint32_t>(4294967295.5), 4294967295u);
}

TEST(SaturatingRound, HalvesGoAwayFromZero) {
    EXPECT_EQ(saturating_round<std::int32_t>(2.5), 3);
    EXPECT_EQ(saturating_round<std::int32_t>(-2.5), -3);
    EXPECT_EQ(saturating_round<std::int32_t>(2.49), 2);
}

TEST(Uuid, RandomV4HasVersionAndVariantAndRoundTrips) {
    Uuid a = Uuid::random_v4();
    Uuid b = Uuid::random_v4();
    // Two draws share 122 random bits, so equal values would point at the random source.
    EXPECT_NE(a, b);
    std::string text = a.to_string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    // Position 19 holds the variant digit.
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
    EXPECT_EQ(Uuid::parse(text), a);
}

TEST(Uuid, ParseRefusesMalformedText) {
    // Covers an empty string, a wrong length, 35 characters, no hyphens, a non-hex digit, and an
    // underscore where a hyphen belongs.
    for (const char* bad : {"", "not-a-uuid", "6f1c2a3b-1d2e-4f50-8a6b-7c8d9e0f1a2", "6f1c2a3b1d2e4f508a6b7c8d9e0f1a2b",
                            "6f1c2a3b-1d2e-4f50-8a6b-7c8d9e0f1a2g", "6f1c2a3b-1d2e-4f50-8a6b_7c8d9e0f1a2b"}) {
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
    }
    EXPECT_TRUE(Uuid::parse("6F1C2A3B-1D2E-4F50-8A6B-7C8D9E0F1A2B").has_value());
}

TEST(RandomAlphanumeric, HasLengthAndAlphabet) {
    std::string s = random_alphanumeric(64);
    ASSERT_EQ(s.size(), 64u);
    for (char c : s) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

}  // namespace
}  // namespace murkline
