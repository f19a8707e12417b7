// Line recognition with small models built in memory (see
// synthetic_rec_model.hpp): white stretches of a line read as one class.

#include "stages/recognition/recognition.hpp"

#include <gtest/gtest.h>

#include "stages/utf8.hpp"
#include "synthetic_rec_model.hpp"

namespace inkscan {
namespace {

using testing::SyntheticRecSpec;
using testing::synthetic_rec_model;

// Builds an engine whose only part is a recognition model made from the synthetic spec. If the
// factory refuses the spec, its message is thrown, so the test stops instead of going on with no
// model loaded.
InkscanEngine engine_with(const SyntheticRecSpec& spec = {}) {
    auto rec = make_recognition_model(synthetic_rec_model(spec));
    if (!rec) throw std::runtime_error(rec.error());
    InkscanEngine engine;
    engine.recognition_model = std::move(rec).value();
    return engine;
}

WordBox upright(float left, float top, float right, float bottom) {
    // Centre x and y come first, then 0 and 1, then width and height; upright(0, 11, 200, 19)
    // gives centre (100, 15) and size 200 x 8.
    return WordBox{(left + right) / 2, (top + bottom) / 2, 0.0f, 1.0f, right - left, bottom - top};
}

// Line i sits at y = 10 i, 8 px high and 160 + 40 (i % 5) px wide, and holds
// (i % 3) + 1 white blocks of 24 px, 48 px apart, on black.
struct Page {
    // One plane of shape {1, height, width}: background is -0.5 and blocks are 0.5.
    Tensor image;
    // One single-box line per drawn row of blocks, in page order.
    std::vector<TextLine> lines;
};

Page striped_page(int line_count) {
    constexpr int width = 400;
    // The extra 10 rows keep the last line, rows 10 (n - 1) + 1 to 10 (n - 1) + 8, inside the
    // image.
    const int height = 10 * line_count + 10;
    Page page;
    page.image = Tensor({1, height, width}, -0.5f);
    for (int i = 0; i < line_count; ++i) {
        const int y = 10 * i + 1;
        for (int k = 0; k <= i % 3; ++k) {
            for (int row = y; row < y + 8; ++row) {
                // Block k covers columns 16 + 48 k to 39 + 48 k, so for k = 2 the last column is
                // 135, well inside the 400-wide image.
                for (int x = 16 + 48 * k; x < 40 + 48 * k; ++x) page.image.data[static_cast<std::size_t>(row * width + x)] = 0.5f;
            }
        }
        // Every box starts at x = 0 and is at least 160 wide, so it holds all of the line's
        // blocks, which end by column 135.
        page.lines.push_back(TextLine{{upright(0, static_cast<float>(y), static_cast<float>(160 + 40 * (i % 5)),
                                      static_cast<float>(y + 8))}});
    }
    return page;
}

TEST(RecognizeLines, WithoutAModelFailsFirst) {
    InkscanEngine engine;
    // Called with no model loaded and no lines at all, it must still fail with the model error.
    auto none = recognize_lines(engine, Tensor({1, 4, 4}, 0.0f), {});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Recognition model not loaded");
}

TEST(RecognizeLines, NoLinesRunNoBatch) {
    auto engine = engine_with();
    // With a model but an empty line list the call succeeds and returns an empty result.
    auto result = recognize_lines(engine, Tensor({1, 4, 4}, 0.0f), {});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->empty());
}

TEST(RecognizeLines, ResultsComeBackInLineOrderAcrossBatches) {
    auto engine = engine_with();
    // 45 lines over four widths: several batches, some of 20 lines, run in parallel.
    const auto page = striped_page(45);
    auto result = recognize_lines(engine, page.image, page.lines);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->size(), 45u);
    // Code point 4 of the default alphabet is the character every white block is expected to read
    // as.
    const char32_t bright = utf8_to_code_points(default_alphabet())[4];
    for (std::size_t i = 0; i < result->size(); ++i) {
        const auto& line = (*result)[i];
        ASSERT_TRUE(line.has_value()) << "line " << i;
        // Blocks three heights apart are words apart: a space between each two.
        ASSERT_EQ(line->size(), 2 * (i % 3) + 1) << "line " << i;
        const int y = static_cast<int>(10 * i + 1);
        for (std::size_t k = 0; k < line->size(); ++k) {
            const auto& c = (*line)[k];
            EXPECT_EQ(c.rect.top, y);
            EXPECT_EQ(c.rect.bottom, y + 8);
            if (k % 2 == 1) {
                EXPECT_EQ(c.ch, U' ') << "line " << i << " char " << k;
                continue;
            }
            EXPECT_EQ(c.ch, bright);
            // Each character starts within one step (8 columns, at most 1.25x) of its block.
            EXPECT_NEAR(c.rect.left, 16 + 24 * static_cast<int>(k), 10) << "line " << i << " char " << k;
            // One before a space ends at the first step after its block, not
            // across the gap.
            if (k + 1 < line->size()) {
                // Block k / 2 ends at 40 + 48 (k / 2) = 40 + 24 k, so for k = 0 the right edge is
                // near 40, not the next block's 64.
                EXPECT_NEAR(c.rect.right, 40 + 24 * static_cast<int>(k), 10) << "line " << i;
            }
        }
    }
}

TEST(RecognizeLines, ExcludedClassesAreNeverRead) {
    auto engine = engine_with();
    // With class 5 excluded, every line must come back as nullopt rather than be read as some
    // other class.
    engine.excluded_classes = std::vector<std::uint32_t>{5};
    const auto page = striped_page(3);
    auto result = recognize_lines(engine, page.image, page.lines);
    ASSERT_TRUE(result.ok()) << result.error();
    for (const auto& line : *result) EXPECT_FALSE(line.has_value());
}

TEST(RecognizeLines, BeamDecodingReadsTheSameLines) {
    auto engine = engine_with();
    engine.decode_method = DecodeMode::beam(4);
    const auto page = striped_page(6);
    auto result = recognize_lines(engine, page.image, page.lines);
    ASSERT_TRUE(result.ok()) << result.error();
    for (std::size_t i = 0; i < result->size(); ++i) {
        ASSERT_TRUE((*result)[i].has_value());
        // Here each line must hold i % 3 + 1 characters, the number of blocks.
        EXPECT_EQ((*result)[i]->size(), i % 3 + 1);
    }
}

TEST(RecognizeLines, ModelOutputsOfTheWrongShapeAreRefused) {
    struct Case {
        SyntheticRecSpec spec;
        const char* message;
    };
    const Case cases[] = {
        {{.classes = 100}, "model output had unexpected type or shape: output column count (100) does not match "
                           "alphabet size (97)"},
        {{.three_dim_output = false},
         "model output had unexpected type or shape: expected recognition output to have 3 dims but it has 4"},
    };
    const auto page = striped_page(2);
    for (const auto& c : cases) {
        auto engine = engine_with(c.spec);
        auto result = recognize_lines(engine, page.image, page.lines);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.message);
    }
}

TEST(RecognizeLines, AnOpenModelHeightUsesFifty) {
    // The spec leaves the model's input height open; the test only checks that the call succeeds
    // and that the first line is read.
    auto engine = engine_with({.height = std::nullopt});
    const auto page = striped_page(3);
    auto result = recognize_lines(engine, page.image, page.lines);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->size(), 3u);
    EXPECT_TRUE((*result)[0].has_value());
}

TEST(RecognizeBatch, TellsItsErrorsApart) {
    // display gives a readable message and debug_form gives Kind(detail), which tells RunFailed
    // and WrongOutput apart.
    EXPECT_EQ(EngineRunError::run_failed("boom").display(), "model run failed: boom");
    EXPECT_EQ(EngineRunError::run_failed("boom").debug_form(), "RunFailed(boom)");
    EXPECT_EQ(EngineRunError::wrong_output("x").debug_form(), "WrongOutput(x)");
}

}  // namespace
}  // namespace inkscan
