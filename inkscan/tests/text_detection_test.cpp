#include "stages/detection/text_detection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "test_models.hpp"

namespace inkscan {
namespace {

using testing::det_model_height;
using testing::det_model_width;
using testing::test_model_path;

// A grey image: black background with white rectangles.
struct Patch {
    int x, y, w, h;
};

Tensor grey_image(int height, int width, const std::vector<Patch>& patches) {
    Tensor t({1, height, width}, -0.5f);
    for (const auto& p : patches) {
        for (int y = p.y; y < p.y + p.h; ++y) {
            for (int x = p.x; x < p.x + p.w; ++x) t.data[static_cast<std::size_t>(y * width + x)] = 0.5f;
        }
    }
    return t;
}

DetectionModel load_detection(const std::string& name) {
    auto model = Model::load(test_model_path(name));
    EXPECT_TRUE(model.ok()) << model.error();
    auto shape = model->inputs().empty() ? std::nullopt : model->inputs()[0].shape;
    return DetectionModel{std::move(model).value(), shape};
}

std::string describe(const std::vector<WordBox>& boxes) {
    std::string s;
    for (const auto& b : boxes) {
        s += "{" + std::to_string(b.centre_x) + "," + std::to_string(b.centre_y) + " " + std::to_string(b.width) +
             "x" + std::to_string(b.height) + " up " + std::to_string(b.up_x) + "," + std::to_string(b.up_y) + "} ";
    }
    return s;
}

TEST(TextDetection, KeepsFiveByFivePatchesInImagesUpToTheModelSize) {
    // A 5 x 5 patch has border extents 4 x 4 and grows to 10 x 10 = 100, the
    // smallest area kept; 4 x 4 grows to 9 x 9 = 81 and a single pixel to
    // 6 x 6, both dropped. Patches on the image's edge are closed by the
    // frame; next to the padding they stay as they are.
    auto model = load_detection("det-identity");
    struct Case {
        int height, width;
    } sizes[] = {{det_model_height, det_model_width}, {20, 30}, {det_model_height, 30}, {12, det_model_width}};
    for (const auto& size : sizes) {
        const int h = size.height, w = size.width;
        const auto image = grey_image(h, w, {{0, 0, 5, 5}, {8, 1, 4, 4}, {14, 2, 1, 1}, {w - 5, h - 5, 5, 5}});
        auto boxes = detect_word_boxes(&model, image);
        ASSERT_TRUE(boxes.ok()) << boxes.error();
        const std::vector<WordBox> expected{
            {2, 2, 0, 1, 10, 10},
            {static_cast<float>(w) - 3, static_cast<float>(h) - 3, 0, 1, 10, 10},
        };
        EXPECT_EQ(*boxes, expected) << h << "x" << w << ": " << describe(*boxes);
    }
}

TEST(TextDetection, PaddingNeverYieldsBoxes) {
    auto model = load_detection("det-identity");
    for (auto [h, w] : {std::pair{1, 1}, {10, 10}, {det_model_height - 1, det_model_width - 1}}) {
        auto boxes = detect_word_boxes(&model, grey_image(h, w, {}));
        ASSERT_TRUE(boxes.ok()) << boxes.error();
        EXPECT_TRUE(boxes->empty()) << h << "x" << w << ": " << describe(*boxes);
    }
}

TEST(TextDetection, MapsBoxesBackFromASqueezedModelInput) {
    // Wider than the model input (padded below, squeezed across), and larger
    // on both axes: the map is resized back, so boxes sit where the patches
    // are in the image, a pixel or so larger from the resampling.
    auto model = load_detection("det-identity");
    struct Case {
        int height, width;
    } sizes[] = {{24, 2 * det_model_width}, {2 * det_model_height, 2 * det_model_width}, {45, 70}};
    const std::vector<Patch> patches{{4, 4, 12, 8}, {40, 10, 20, 10}};
    for (const auto& size : sizes) {
        auto boxes = detect_word_boxes(&model, grey_image(size.height, size.width, patches));
        ASSERT_TRUE(boxes.ok()) << boxes.error();
        ASSERT_EQ(boxes->size(), patches.size()) << size.height << "x" << size.width << ": " << describe(*boxes);
        for (std::size_t i = 0; i < patches.size(); ++i) {
            const auto& b = (*boxes)[i];
            const auto& p = patches[i];
            const std::string where = std::to_string(size.height) + "x" + std::to_string(size.width) + " #" +
                                      std::to_string(i) + ": " + describe({b});
            // The box covers the patch and stays within a few pixels of it
            // (resampling blurs the corners, and simplification may then
            // tilt the box slightly).
            for (auto [x, y] : {std::pair{p.x, p.y}, {p.x + p.w - 1, p.y}, {p.x, p.y + p.h - 1},
                                {p.x + p.w - 1, p.y + p.h - 1}}) {
                const float dx = static_cast<float>(x) - b.centre_x, dy = static_cast<float>(y) - b.centre_y;
                EXPECT_LE(std::abs(dx * b.up_y - dy * b.up_x), b.width / 2) << where << " corner " << x << "," << y;
                EXPECT_LE(std::abs(dx * b.up_x + dy * b.up_y), b.height / 2) << where << " corner " << x << "," << y;
            }
            EXPECT_LE(b.width * b.height, (p.w + 9.0f) * (p.h + 9.0f)) << where;
        }
    }
}

TEST(TextDetection, DetectsTallAndWideImagesInTilesNearTheirOwnSize) {
    // Eight times the model's height: squeezed into one input, rows of thin
    // patches fall between the sampled rows and the lower part of the image
    // loses its text. Eight patches side by side in a wide image, and a long
    // one across the seams of the tiles, come back whole.
    auto model = load_detection("det-identity");
    struct Case {
        const char* name;
        int height, width;
        std::vector<Patch> patches;
    } cases[] = {
        {"tall", 8 * det_model_height, det_model_width, {{6, 13, 12, 5}, {20, 141, 12, 5}, {30, 237, 12, 5}}},
        {"wide", det_model_height, 5 * det_model_width, {{10, 10, 14, 5}, {100, 12, 14, 5}, {200, 20, 14, 5}}},
        {"across the seams", det_model_height, 5 * det_model_width, {{20, 10, 180, 8}}},
    };
    for (const auto& c : cases) {
        auto boxes = detect_word_boxes(&model, grey_image(c.height, c.width, c.patches));
        ASSERT_TRUE(boxes.ok()) << boxes.error();
        ASSERT_EQ(boxes->size(), c.patches.size()) << c.name << ": " << describe(*boxes);
        for (const auto& p : c.patches) {
            const float cx = static_cast<float>(p.x) + static_cast<float>(p.w) / 2;
            const float cy = static_cast<float>(p.y) + static_cast<float>(p.h) / 2;
            const auto hit = std::find_if(boxes->begin(), boxes->end(), [&](const WordBox& b) {
                return std::abs(b.centre_x - cx) <= 2 && std::abs(b.centre_y - cy) <= 2;
            });
            ASSERT_NE(hit, boxes->end()) << c.name << ": no box at " << cx << "," << cy << ": " << describe(*boxes);
            // Grown by 3 px a side, give or take the resampling.
            EXPECT_NEAR(hit->width, static_cast<float>(p.w) + 5, 3) << c.name << ": " << describe({*hit});
            EXPECT_NEAR(hit->height, static_cast<float>(p.h) + 5, 3) << c.name << ": " << describe({*hit});
        }
    }
}

TEST(TextDetection, RingGivesOneBoxForItsOuterBorder) {
    auto model = load_detection("det-identity");
    // A 20 x 12 ring whose left wall is one pixel thick, the others three.
    const auto image = grey_image(det_model_height, det_model_width,
                                  {{5, 5, 20, 3}, {5, 14, 20, 3}, {5, 5, 1, 12}, {22, 5, 3, 12}});
    auto boxes = detect_word_boxes(&model, image);
    ASSERT_TRUE(boxes.ok()) << boxes.error();
    EXPECT_EQ(*boxes, (std::vector<WordBox>{{14.5f, 10.5f, 0, 1, 25, 17}})) << describe(*boxes);
}

TEST(TextDetection, TiltedPatchesGetOrientedBoxes) {
    // Bars of 24 x 4 pixels drawn along a diagonal.
    const auto bar = [](bool rising) {
        Tensor t({1, det_model_height, det_model_width}, -0.5f);
        for (int i = 0; i < 24; ++i) {
            for (int k = 0; k < 4; ++k) {
                const int x = 10 + i + k;
                const int y = rising ? 28 - i + k : 4 + i - k;
                t.data[static_cast<std::size_t>(y * det_model_width + x)] = 0.5f;
            }
        }
        return t;
    };
    auto model = load_detection("det-identity");
    for (bool rising : {true, false}) {
        auto boxes = detect_word_boxes(&model, bar(rising));
        ASSERT_TRUE(boxes.ok()) << boxes.error();
        ASSERT_EQ(boxes->size(), 1u);
        const WordBox& b = (*boxes)[0];
        // The bar's hull is an exact rectangle, so every hull edge gives the
        // same area up to rounding and either side may come out as `width`.
        const float long_side = std::max(b.width, b.height);
        const float short_side = std::min(b.width, b.height);
        EXPECT_NEAR(long_side, 23 * std::sqrt(2.0f) + 6, 1e-3) << describe(*boxes);
        EXPECT_NEAR(short_side, 3 * std::sqrt(2.0f) + 6, 1e-3) << describe(*boxes);
        const PointF along = b.height > b.width ? PointF{b.up_x, b.up_y} : PointF{b.up_y, -b.up_x};
        EXPECT_NEAR(std::abs(along.x), std::sqrt(0.5f), 1e-4) << describe(*boxes);
        if (rising) {
            EXPECT_LT(along.x * along.y, 0.0f) << describe(*boxes);
        } else {
            EXPECT_GT(along.x * along.y, 0.0f) << describe(*boxes);
        }
        EXPECT_NEAR(b.centre_x, 23.0f, 1e-3) << describe(*boxes);
        EXPECT_NEAR(b.centre_y, rising ? 18.0f : 14.0f, 1e-3) << describe(*boxes);
    }
}

TEST(TextDetection, ThresholdIsStrict) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> probabilities{0.2f, std::nextafter(0.2f, 1.0f), nan, 1.0f, 0.0f, -inf, inf};
    EXPECT_EQ(text_mask(probabilities, 0.2f),
              (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 0, 1}));
}

TEST(TextDetection, ReportsUnusableModelsAndInputs) {
    auto identity = load_detection("det-identity");
    const auto image = grey_image(det_model_height, det_model_width, {{2, 2, 6, 6}});

    auto none = detect_word_boxes(nullptr, image);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Detection model not loaded");

    const std::vector<std::optional<std::vector<Dim>>> bad_shapes{
        std::nullopt,
        std::vector<Dim>{},
        std::vector<Dim>{Dim::of(1), Dim::of(32), Dim::of(48)},
        std::vector<Dim>{Dim::of(1), Dim::of(1), Dim::named("h"), Dim::of(48)},
        std::vector<Dim>{Dim::of(1), Dim::of(1), Dim::of(32), Dim::named("")},
        std::vector<Dim>{Dim::of(1), Dim::of(1), Dim::of(0), Dim::of(48)},
        std::vector<Dim>{Dim::of(1), Dim::of(1), Dim::of(32), Dim::of(48), Dim::of(1)},
    };
    for (std::size_t i = 0; i < bad_shapes.size(); ++i) {
        identity.input_shape = bad_shapes[i];
        auto r = detect_word_boxes(&identity, image);
        ASSERT_FALSE(r.ok()) << i;
        EXPECT_EQ(r.error(), "failed to get model dims") << i;
    }
    for (const char* name : {"det-symbolic", "det-three-dims"}) {
        auto model = load_detection(name);
        auto r = detect_word_boxes(&model, image);
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error(), "failed to get model dims") << name;
    }

    // The batch and channel axes of the declared shape are not checked.
    identity.input_shape = std::vector<Dim>{Dim::named("n"), Dim::named("c"), Dim::of(32), Dim::of(48)};
    EXPECT_TRUE(detect_word_boxes(&identity, image).ok());

    auto two = load_detection("det-two-channels");
    auto r = detect_word_boxes(&two, image);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("one batch and one channel"), std::string::npos) << r.error();

    auto flat = detect_word_boxes(&identity, Tensor({det_model_height, det_model_width}, 0.0f));
    EXPECT_FALSE(flat.ok());
}

TEST(TextDetection, EmptyImagesGiveNoBoxes) {
    auto model = load_detection("det-identity");
    for (auto shape : {std::vector<int>{1, 0, 0}, {1, 0, 10}, {1, 10, 0}, {0, 5, 5}}) {
        auto boxes = detect_word_boxes(&model, Tensor(shape));
        ASSERT_TRUE(boxes.ok()) << boxes.error();
        EXPECT_TRUE(boxes->empty());
    }
}

TEST(TextDetection, DebugRunStillDetects) {
    auto model = load_detection("det-identity");
    auto boxes = detect_word_boxes(&model, grey_image(det_model_height, det_model_width, {{3, 3, 8, 8}}), true);
    ASSERT_TRUE(boxes.ok()) << boxes.error();
    EXPECT_EQ(boxes->size(), 1u);
}

}  // namespace
}  // namespace inkscan
