/*
 * Builds a TextReader from the identity detection model and a synthetic recognition model and
 * checks the engine settings that build fixes.
 */
#include "inkscan/reader.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "stages/engine.hpp"
#include "stages/utf8.hpp"
#include "synthetic_rec_model.hpp"
#include "test_models.hpp"

namespace inkscan {
namespace {

TEST(BuildTextReader, SetsTheFixedParameters) {
    auto detection = Model::load(testing::test_model_path("det-identity"));
    // A failed load throws with the loader's message, which the test framework reports as a
    // failure.
    if (!detection) throw std::runtime_error(detection.error());
    auto built = TextReader::build(std::move(detection).value(), testing::synthetic_rec_model());
    ASSERT_TRUE(built.ok()) << built.error();
    const auto& engine = built->engine();
    // The size counts code points, while the indexing below reads bytes of the UTF-8 string.
    EXPECT_EQ(utf8_to_code_points(engine.alphabet).size(), 96u);
    EXPECT_EQ(engine.alphabet.substr(0, 11), " 0123456789");
    EXPECT_EQ(engine.alphabet[43], 'E');
    EXPECT_EQ(engine.alphabet[48], 'E');
    // The detection and recognition settings are optional, so each is checked present before it is
    // read.
    ASSERT_TRUE(engine.detection_model.has_value());
    EXPECT_EQ(engine.detection_model->min_word_area, 100.0f);
    EXPECT_EQ(engine.detection_model->text_threshold, 0.2f);
    ASSERT_TRUE(engine.recognition_model.has_value());
    EXPECT_EQ(engine.recognition_model->input_id, "lines");
    EXPECT_EQ(engine.recognition_model->output_id, "scores");
    EXPECT_FALSE(engine.excluded_classes.has_value());
    EXPECT_EQ(engine.decode_method.kind, DecodeKind::Greedy);
    EXPECT_FALSE(engine.debug);
}

}  // namespace
}  // namespace inkscan
