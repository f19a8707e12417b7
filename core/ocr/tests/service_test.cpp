#include "ocr/service.hpp"

#include <gtest/gtest.h>

#include "reading_order.hpp"
#include "synthetic_rec_model.hpp"
#include "test_models.hpp"

namespace murkline {
namespace {

OcrLine box(double x, double y, double w, double h, std::string text = "x") {
    OcrLine l;
    l.text = std::move(text);
    l.byte_boxes.assign(l.text.size(), BoxF{x, y, w, h});
    l.x = x, l.y = y, l.w = w, l.h = h;
    return l;
}

TEST(DuplicateTest, OverlapRules) {
    struct Case {
        const char* name;
        OcrLine kept, candidate;
        bool duplicate;
    };
    const Case cases[] = {
        {"same box", box(10, 10, 100, 20), box(10, 10, 100, 20), true},
        // Same heights: intersection over union and the overlap form are both exactly 0.7.
        {"ratio exactly 0.7", box(0, 0, 10, 10), box(3, 0, 7, 10), false},
        // Half the smaller height overlaps, horizontal ratio 85 / 115 > 0.7, union ratio low.
        {"half height, wide overlap", box(0, 0, 100, 10), box(15, 5, 100, 20), true},
        {"just under half height", box(0, 0, 100, 10), box(15, 5.01, 100, 20), false},
        {"apart", box(0, 0, 10, 10), box(20, 0, 10, 10), false},
        {"zero height", box(0, 0, 10, 0), box(0, 0, 10, 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_duplicate(c.kept, c.candidate, 0.7), c.duplicate) << c.name;
}

TEST(MergePasses, SecondPassLinesFillInWhatTheFirstMissed) {
    std::vector<OcrLine> first{box(0, 0, 100, 20, "a")};
    std::vector<OcrLine> second{box(0, 0, 100, 20, "a again"), box(0, 40, 100, 20, "b"),
                                box(1, 40, 100, 20, "b again"), box(0, 80, 50, 20, "c")};
    const auto merged = merge_passes(std::move(first), std::move(second), 0.7);
    std::vector<std::string> texts;
    for (const auto& l : merged) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
}

std::vector<std::string> texts_of(const std::vector<OcrLine>& lines) {
    std::vector<std::string> t;
    for (const auto& l : lines) t.push_back(l.text);
    return t;
}

TEST(ReadingOrder, TopsWithinSixPixelsGoByX) {
    EXPECT_TRUE(reading_order(box(5, 6, 1, 1), box(10, 0, 1, 1)));   // 6.0 apart: by x
    EXPECT_FALSE(reading_order(box(5, 6.5, 1, 1), box(10, 0, 1, 1))); // 6.5 apart: by y
    EXPECT_TRUE(reading_order(box(50, 0, 1, 1), box(10, 6.5, 1, 1)));
}

TEST(ReadingOrder, ShortListsFollowInsertionSortSteps) {
    // Not transitive: b before a and c before b by x, but a before c by y.
    std::vector<OcrLine> lines{box(100, 0, 1, 1, "a"), box(50, 5, 1, 1, "b"), box(0, 10, 1, 1, "c")};
    sort_reading_order(lines);
    EXPECT_EQ(texts_of(lines), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(ReadingOrder, LongListsSortStably) {
    // 30 lines in three rows given bottom row first; equal boxes keep their order.
    std::vector<OcrLine> lines;
    for (int row = 2; row >= 0; --row) {
        for (int k = 0; k < 10; ++k) lines.push_back(box(k % 2 ? 0 : 500, row * 40.0, 10, 10, std::to_string(row * 100 + k)));
    }
    sort_reading_order(lines);
    std::vector<std::string> want;
    for (int row = 0; row < 3; ++row) {
        for (int k = 1; k < 10; k += 2) want.push_back(std::to_string(row * 100 + k));
        for (int k = 0; k < 10; k += 2) want.push_back(std::to_string(row * 100 + k));
    }
    EXPECT_EQ(texts_of(lines), want);
}

inkscan::Model test_model(const std::string& name) {
    auto m = inkscan::Model::load(inkscan::testing::test_model_path(name));
    if (!m) throw std::runtime_error(m.error());
    return std::move(m).value();
}

TEST(BuildOcrService, RefusesModelsItCannotUse) {
    struct Case {
        const char* detection;
        inkscan::testing::SyntheticRecSpec recognition;
        const char* message;
    };
    const Case cases[] = {
        // (A detection model without a declared input shape is refused by the
        // runtime's loader already, so its message cannot be reached here.)
        // Caught here rather than at every later pass.
        {"det-three-dims", {}, "failed to get model dims"},
        {"det-symbolic", {}, "failed to get model dims"},
        {"det-identity", {.height = 5000}, "recognition model input height 5000 is not between 1 and 1024"},
    };
    for (const auto& c : cases) {
        auto built = build_ocr_service(test_model(c.detection), inkscan::testing::synthetic_rec_model(c.recognition));
        ASSERT_FALSE(built.ok()) << c.detection;
        EXPECT_EQ(built.error(), c.message);
    }
}

TEST(BuildOcrService, SetsTheFixedParameters) {
    auto built = build_ocr_service(test_model("det-identity"), inkscan::testing::synthetic_rec_model());
    ASSERT_TRUE(built.ok()) << built.error();
    // (The engine's own settings are checked by the engine's tests.)
    EXPECT_EQ(built->min_single_pass_width, 1600.0);
    EXPECT_EQ(built->duplicate_overlap, 0.7);
}

TEST(OcrImage, AnEmptyImageFailsInTheFirstPass) {
    auto built = build_ocr_service(test_model("det-identity"), inkscan::testing::synthetic_rec_model());
    ASSERT_TRUE(built.ok()) << built.error();
    for (auto size : {std::pair{0u, 0u}, std::pair{0u, 10u}}) {
        auto lines = ocr_image(*built, RgbPixmap(size.first, size.second));
        ASSERT_FALSE(lines.ok());
        EXPECT_EQ(lines.error(), "channel count is not 1, 3 or 4");
    }
}

TEST(OcrImage, OnlyNarrowImagesGetTheEnlargedPass) {
    // With the identity detection model (white is text), a 3 x 3 white dot is
    // too small a word at its own size and big enough at twice the size.
    auto built = build_ocr_service(test_model("det-identity"),
                                   inkscan::testing::synthetic_rec_model({.bright_bias = 2.0f}));
    ASSERT_TRUE(built.ok()) << built.error();
    built->min_single_pass_width = 40.0;
    auto dot_image = [](std::uint32_t width) {
        RgbPixmap image(width, 20);
        for (std::uint32_t y = 8; y < 11; ++y) {
            for (std::uint32_t x = 10; x < 13; ++x) std::fill_n(image.at(x, y), 3, std::uint8_t{255});
        }
        return image;
    };
    auto narrow = ocr_image(*built, dot_image(39));
    ASSERT_TRUE(narrow.ok()) << narrow.error();
    ASSERT_FALSE(narrow->empty());
    for (const auto& l : *narrow) {
        EXPECT_TRUE(l.upscaled);
        // In the caller's pixels: around the dot, not around its enlarged copy.
        EXPECT_LT(l.x, 13.0);
        EXPECT_LT(l.y, 11.0);
    }
    auto wide = ocr_image(*built, dot_image(40));
    ASSERT_TRUE(wide.ok()) << wide.error();
    EXPECT_TRUE(wide->empty());
}

}  // namespace
}  // namespace murkline
