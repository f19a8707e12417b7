#include "redaction/burn_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "burn_engine_fixtures.hpp"

namespace murkline {
namespace {

using testing::box;
using testing::pattern_image;
using testing::pixel;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Pixels of `after` that differ from `before`, as a rectangle covering them
// all (empty when none differ).
BurnRect changed_area(const RgbPixmap& before, const RgbPixmap& after) {
    BurnRect r{UINT32_MAX, UINT32_MAX, 0, 0};
    for (std::uint32_t y = 0; y < before.height; ++y) {
        for (std::uint32_t x = 0; x < before.width; ++x) {
            if (pixel(before, x, y) == pixel(after, x, y)) continue;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            r.right = std::max(r.right, x + 1);
            r.bottom = std::max(r.bottom, y + 1);
        }
    }
    return r.right == 0 ? BurnRect{} : r;
}

// The blur as described, in double precision over the whole window.
RgbPixmap reference_blur(const RgbPixmap& src, const BurnRect& rect) {
    const int wl = std::max<int>(0, static_cast<int>(rect.left) - 40);
    const int wt = std::max<int>(0, static_cast<int>(rect.top) - 40);
    const int wr = std::min<int>(static_cast<int>(src.width), static_cast<int>(rect.right) + 40);
    const int wb = std::min<int>(static_cast<int>(src.height), static_cast<int>(rect.bottom) + 40);
    const int ww = wr - wl, wh = wb - wt;
    double k[131], sum = 0;
    for (int i = 0; i < 131; ++i) sum += k[i] = std::exp(-0.5 * std::pow((i - 65) / 20.0, 2));
    for (double& v : k) v /= sum;
    RgbPixmap tile(rect.width(), rect.height());
    for (int c = 0; c < 3; ++c) {
        std::vector<double> h(static_cast<std::size_t>(ww * wh));
        for (int y = 0; y < wh; ++y) {
            for (int x = 0; x < ww; ++x) {
                double acc = 0;
                for (int i = 0; i < 131; ++i) {
                    const int xx = std::clamp(x + i - 65, 0, ww - 1);
                    acc += k[i] * src.at(static_cast<std::uint32_t>(wl + xx), static_cast<std::uint32_t>(wt + y))[c];
                }
                h[static_cast<std::size_t>(y * ww + x)] = acc;
            }
        }
        for (std::uint32_t ty = 0; ty < tile.height; ++ty) {
            for (std::uint32_t tx = 0; tx < tile.width; ++tx) {
                const int x = static_cast<int>(rect.left + tx) - wl;
                const int y = static_cast<int>(rect.top + ty) - wt;
                double acc = 0;
                for (int i = 0; i < 131; ++i) {
                    acc += k[i] * h[static_cast<std::size_t>(std::clamp(y + i - 65, 0, wh - 1) * ww + x)];
                }
                tile.at(tx, ty)[c] = static_cast<std::uint8_t>(std::lround(acc));
            }
        }
    }
    return tile;
}

TEST(BurnRectOf, CoversEveryTouchedPixelClampedToTheImage) {
    struct Case {
        const char* name;
        double x, y, w, h;
        BurnRect expected;
    };
    // Image 100 x 50.
    const Case cases[] = {
        {"fractional box", 10.2, 5.5, 9.6, 3.1, {10, 5, 20, 9}},
        {"past left and top", -5, -3, 10, 10, {0, 0, 5, 7}},
        {"past right and bottom", 95, 45, 20, 20, {95, 45, 100, 50}},
        {"starts at the right edge", 100, 0, 5, 5, {100, 0, 100, 5}},
        {"starts beyond the bottom", 0, 70, 5, 5, {0, 70, 5, 50}},
        {"zero width on a column edge", 10, 0, 0, 5, {10, 0, 10, 5}},
        {"zero width inside a column", 10.5, 0, 0, 5, {10, 0, 11, 5}},
        {"negative width", 20, 0, -5, 5, {20, 0, 15, 5}},
        {"entirely left of the image", -30, 0, 10, 5, {0, 0, 0, 5}},
        {"NaN x", kNan, 0, 5, 5, {0, 0, 0, 5}},
        {"NaN height", 0, 0, 5, kNan, {0, 0, 5, 0}},
        {"infinite width", 3, 0, kInf, 5, {3, 0, 100, 5}},
        {"minus infinity with infinite width", -kInf, 0, kInf, 5, {0, 0, 0, 5}},
        {"huge coordinates", 1e300, 1e300, 1e300, 1e300, {UINT32_MAX, UINT32_MAX, 100, 50}},
        {"huge span from far left", -1e300, 0, 2e300, 5, {0, 0, 100, 5}},
        {"past 32 bits", 5e9, 0, 1, 5, {UINT32_MAX, 0, 100, 5}},
    };
    for (const auto& c : cases) {
        const BurnRect r = burn_rect_of(box(c.x, c.y, c.w, c.h), 100, 50);
        EXPECT_EQ(r, c.expected) << c.name;
    }
    EXPECT_TRUE(burn_rect_of(box(100, 0, 5, 5), 100, 50).empty());
    EXPECT_TRUE(burn_rect_of(box(kNan, kNan, kNan, kNan), 100, 50).empty());
}

TEST(BurnRedactions, BoxesThatDrawNothingLeaveTheImageAsItWas) {
    const RgbPixmap img = pattern_image(40, 30);
    const std::vector<std::vector<Redaction>> lists = {
        {},
        {box(1, 1, 20, 20, StyleKind::Solid, Fill::White, true), box(5, 5, 10, 10, StyleKind::Blur, Fill::Black, true)},
        {box(40, 0, 10, 10), box(0, 30, 10, 10), box(10, 0, 0, 10), box(kNan, 0, 10, 10),
         box(-kInf, -kInf, kInf, kInf, StyleKind::Pixelate), box(1e300, 1e300, 1e300, 1e300, StyleKind::Blur)},
    };
    for (const auto& list : lists) EXPECT_EQ(burn_redactions(nullptr, img, list), img) << list.size();
}

TEST(BurnRedactions, SolidBarsUseTheFillsGreyLevelOnExactlyTheTouchedPixels) {
    const RgbPixmap img = pattern_image(40, 30);
    const std::pair<Fill, std::uint8_t> fills[] = {{Fill::Black, 0}, {Fill::White, 255}, {Fill::Grey, 128}};
    for (const auto& [fill, level] : fills) {
        for (StyleKind style : {StyleKind::Solid, StyleKind::Labeled}) {
            const std::vector<Redaction> list = {box(10.2, 5.5, 9.6, 3.1, style, fill)};
            const RgbPixmap out = burn_redactions(nullptr, img, list);
            for (std::uint32_t y = 0; y < img.height; ++y) {
                for (std::uint32_t x = 0; x < img.width; ++x) {
                    const bool inside = x >= 10 && x < 20 && y >= 5 && y < 9;
                    EXPECT_EQ(pixel(out, x, y), (inside ? Rgb{level, level, level} : pixel(img, x, y)))
                        << x << "," << y << " level " << int(level);
                }
            }
        }
    }
}

TEST(BurnRedactions, ProtectedPixelsNeverChangeUnderAnyStyleOrLabel) {
    const RgbPixmap img = pattern_image(160, 90);
    const LabelFont& font = testing::mono_font();
    const Redaction guard = box(30.5, 20.5, 50, 30, StyleKind::Solid, Fill::Black, true);
    const BurnRect guarded = burn_rect_of(guard, img.width, img.height);
    for (StyleKind style : {StyleKind::Solid, StyleKind::Labeled, StyleKind::Blur, StyleKind::Pixelate}) {
        for (Fill fill : {Fill::Black, Fill::White, Fill::Grey}) {
            // The protected box both before and after the box covering it.
            const Redaction cover = box(5, 10, 150, 60, style, fill, false, "[EMAIL-1]");
            for (const auto& list : {std::vector<Redaction>{guard, cover}, std::vector<Redaction>{cover, guard}}) {
                const RgbPixmap out = burn_redactions(&font, img, list);
                int changed_outside = 0;
                for (std::uint32_t y = 10; y < 70; ++y) {
                    for (std::uint32_t x = 5; x < 155; ++x) {
                        if (guarded.contains(x, y)) {
                            ASSERT_EQ(pixel(out, x, y), pixel(img, x, y)) << x << "," << y;
                        } else if (pixel(out, x, y) != pixel(img, x, y)) {
                            ++changed_outside;
                        }
                    }
                }
                EXPECT_GT(changed_outside, 6000) << "the rest of the box is burned";
            }
        }
    }
}

TEST(BurnRedactions, ProtectedBoxWithEmptyRectangleProtectsNothing) {
    const RgbPixmap img = pattern_image(20, 20);
    const std::vector<Redaction> list = {box(5, 5, 0, 10, StyleKind::Solid, Fill::Black, true),
                                         box(0, 0, 20, 20, StyleKind::Solid, Fill::White)};
    const RgbPixmap out = burn_redactions(nullptr, img, list);
    EXPECT_EQ(changed_area(img, out), (BurnRect{0, 0, 20, 20}));
    EXPECT_EQ(pixel(out, 5, 5), (Rgb{255, 255, 255}));
}

TEST(BurnRedactions, BarsCoverBlurAndPixelateWhateverTheListOrder) {
    const RgbPixmap img = pattern_image(60, 40);
    for (StyleKind soft : {StyleKind::Blur, StyleKind::Pixelate}) {
        const std::vector<Redaction> list = {box(0, 0, 30, 20, StyleKind::Solid, Fill::Grey),
                                             box(10, 10, 40, 20, soft)};
        const RgbPixmap out = burn_redactions(nullptr, img, list);
        EXPECT_EQ(pixel(out, 25, 15), (Rgb{128, 128, 128}));
        // Outside the bar the soft box shows its own result of the input pixels.
        const BurnRect rect{10, 10, 50, 30};
        const RgbPixmap tile = soft == StyleKind::Blur ? blur_box(img, rect) : pixelate_box(img, rect);
        EXPECT_EQ(pixel(out, 40, 25), pixel(tile, 30, 15));
    }
}

TEST(BurnRedactions, BlurAndPixelateReadTheUnburnedInput) {
    const RgbPixmap img = pattern_image(120, 80);
    const BurnRect a{10, 10, 70, 50};
    const BurnRect b{40, 30, 100, 70};
    for (StyleKind first : {StyleKind::Blur, StyleKind::Pixelate}) {
        for (StyleKind second : {StyleKind::Blur, StyleKind::Pixelate}) {
            const std::vector<Redaction> list = {box(10, 10, 60, 40, first), box(40, 30, 60, 40, second)};
            const RgbPixmap out = burn_redactions(nullptr, img, list);
            const RgbPixmap tile_b = second == StyleKind::Blur ? blur_box(img, b) : pixelate_box(img, b);
            const RgbPixmap tile_a = first == StyleKind::Blur ? blur_box(img, a) : pixelate_box(img, a);
            for (std::uint32_t y = b.top; y < b.bottom; ++y) {
                for (std::uint32_t x = b.left; x < b.right; ++x) {
                    ASSERT_EQ(pixel(out, x, y), pixel(tile_b, x - b.left, y - b.top)) << x << "," << y;
                }
            }
            // A's part outside the overlap is A's result of the input image.
            EXPECT_EQ(pixel(out, 20, 20), pixel(tile_a, 10, 10));
        }
    }
}

TEST(BurnRedactions, InputUntouchedAndResultRepeatable) {
    const RgbPixmap img = pattern_image(64, 48);
    const RgbPixmap copy = img;
    const std::vector<Redaction> list = {box(2, 2, 30, 20, StyleKind::Blur), box(20, 10, 30, 30, StyleKind::Pixelate),
                                         box(5, 30, 50, 12, StyleKind::Labeled, Fill::White, false, "[IP-1]"),
                                         box(40, 0, 10, 10, StyleKind::Solid, Fill::Grey, true)};
    const RgbPixmap first = burn_redactions(&testing::mono_font(), img, list);
    EXPECT_EQ(img, copy);
    EXPECT_EQ(burn_redactions(&testing::mono_font(), img, list), first);
}

TEST(BurnRedactions, DegenerateImagesAreReturnedAsGiven) {
    const std::vector<Redaction> list = {box(0, 0, 10, 10), box(0, 0, 10, 10, StyleKind::Blur),
                                         box(0, 0, 10, 10, StyleKind::Labeled, Fill::Black, false, "[X-1]")};
    for (const RgbPixmap& img : {RgbPixmap(), RgbPixmap(0, 5), RgbPixmap(5, 0)}) {
        EXPECT_EQ(burn_redactions(&testing::mono_font(), img, list), img);
    }
    RgbPixmap short_buffer(8, 8);
    short_buffer.pixels.resize(10);  // does not match its size
    EXPECT_EQ(burn_redactions(nullptr, short_buffer, list), short_buffer);
}

TEST(BlurBox, MatchesTheKernelOverTheWindowWithRepeatedEdges) {
    RgbPixmap img(200, 140);
    std::srand(7);
    for (auto& v : img.pixels) v = static_cast<std::uint8_t>(std::rand() % 256);
    // Inside the image, touching the left and top edges, and the bottom-right corner.
    for (const BurnRect rect : {BurnRect{80, 50, 110, 70}, BurnRect{0, 0, 25, 15}, BurnRect{170, 125, 200, 140}}) {
        const RgbPixmap got = blur_box(img, rect);
        const RgbPixmap want = reference_blur(img, rect);
        ASSERT_EQ(got.width, rect.width());
        ASSERT_EQ(got.height, rect.height());
        for (std::size_t i = 0; i < got.pixels.size(); ++i) {
            ASSERT_LE(std::abs(got.pixels[i] - want.pixels[i]), 1) << "byte " << i;
        }
    }
}

TEST(BlurBox, LeavesAUniformAreaUnchanged) {
    RgbPixmap img(100, 100);
    for (std::size_t i = 0; i < img.pixels.size(); i += 3) {
        img.pixels[i] = 200;
        img.pixels[i + 1] = 17;
        img.pixels[i + 2] = 99;
    }
    const RgbPixmap out = burn_redactions(nullptr, img, std::vector<Redaction>{box(0, 0, 100, 100, StyleKind::Blur)});
    EXPECT_EQ(out, img);
}

TEST(PixelateBox, BlocksStartAtTheCornerAndMeansTruncate) {
    // 30 x 13: blocks 12, 12 and 6 px wide, 12 and 1 px high.
    RgbPixmap img(40, 20);
    for (std::uint32_t y = 0; y < 20; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = (x + y) % 2 == 0 ? 10 : 11;  // half 10, half 11 in even blocks
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = static_cast<std::uint8_t>(y);
        }
    }
    const BurnRect rect{2, 3, 32, 16};
    const RgbPixmap tile = pixelate_box(img, rect);
    ASSERT_EQ(tile.width, 30u);
    ASSERT_EQ(tile.height, 13u);
    struct Block {
        std::uint32_t x0, y0, w, h;
    };
    const Block blocks[] = {{0, 0, 12, 12}, {12, 0, 12, 12}, {24, 0, 6, 12}, {0, 12, 12, 1}, {12, 12, 12, 1}, {24, 12, 6, 1}};
    for (const auto& b : blocks) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (std::uint32_t y = b.y0; y < b.y0 + b.h; ++y) {
            for (std::uint32_t x = b.x0; x < b.x0 + b.w; ++x) {
                for (int c = 0; c < 3; ++c) sum[c] += img.at(rect.left + x, rect.top + y)[c];
            }
        }
        const std::uint64_t n = std::uint64_t{b.w} * b.h;
        const Rgb mean{static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                       static_cast<std::uint8_t>(sum[2] / n)};
        for (std::uint32_t y = b.y0; y < b.y0 + b.h; ++y) {
            for (std::uint32_t x = b.x0; x < b.x0 + b.w; ++x) ASSERT_EQ(pixel(tile, x, y), mean) << x << "," << y;
        }
    }
    EXPECT_EQ(pixel(tile, 0, 0)[0], 10) << "an even mix of 10 and 11 truncates to 10";
}

TEST(PasteTile, PixelsTheTileDoesNotReachBecomeBlackExceptProtectedOnes) {
    RgbPixmap img = pattern_image(10, 10);
    const RgbPixmap before = img;
    RgbPixmap tile(2, 2);
    std::fill(tile.pixels.begin(), tile.pixels.end(), 77);
    const std::vector<BurnRect> guarded = {{3, 3, 4, 4}};
    paste_tile(img, BurnRect{1, 1, 5, 5}, tile, guarded);
    EXPECT_EQ(pixel(img, 1, 1), (Rgb{77, 77, 77}));
    EXPECT_EQ(pixel(img, 2, 2), (Rgb{77, 77, 77}));
    EXPECT_EQ(pixel(img, 4, 4), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(img, 3, 3), pixel(before, 3, 3));
    EXPECT_EQ(pixel(img, 5, 5), pixel(before, 5, 5));
}

TEST(FillRect, SkipsEveryProtectedRectangleOfTheRow) {
    RgbPixmap img = pattern_image(30, 4);
    const RgbPixmap before = img;
    // Overlapping and separate protected ranges on row 1.
    const std::vector<BurnRect> guarded = {{5, 1, 9, 2}, {7, 0, 12, 3}, {20, 1, 22, 2}, {0, 3, 30, 4}};
    fill_rect(img, BurnRect{0, 0, 30, 4}, Rgb{1, 2, 3}, guarded);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 30; ++x) {
            const bool kept = is_protected_pixel(guarded, x, y);
            EXPECT_EQ(pixel(img, x, y), (kept ? pixel(before, x, y) : Rgb{1, 2, 3})) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace murkline
