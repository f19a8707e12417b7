#pragma once
// The Inkscan OCR engine: its two models and the fixed settings its stages
// read. Built once by the OCR service and only read afterwards.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "inkscan/model.hpp"
#include "inkscan/text_rules.hpp"
#include "runtime/model_pool.hpp"
#include "runtime/tensor.hpp"
#include "stages/detection/text_detection.hpp"

namespace inkscan {

enum class DecodeKind : std::uint8_t { Greedy = 0, Beam = 1 };

// The CTC decoding method; `beam_width` is read for Beam only.
struct DecodeMode {
    DecodeKind kind = DecodeKind::Greedy;
    std::uint32_t beam_width = 0;

    static DecodeMode greedy() { return {}; }
    static DecodeMode beam(std::uint32_t width) { return {DecodeKind::Beam, width}; }
};

// The recognition model with its recorded input and output. Batches run on
// several threads at once, each on its own instance from `instances`.
struct RecognitionModel {
    std::unique_ptr<ModelPool> instances;
    std::string input_id;
    std::vector<Dim> input_shape;
    std::string output_id;
};

// Records the detection model with the declared shape of its first input
// and the fixed detection settings. Fails with "model has no inputs", "model
// does not specify expected input shape", and with "failed to get model
// dims" for a shape detection cannot use (not [any, any, fixed height, fixed
// width]), which would otherwise fail every pass.
murkline::Result<DetectionModel> make_detection_model(Model model);

// Records the recognition model with its first input (id and declared
// shape) and its first output. Fails with "recognition model has no
// inputs", "recognition model does not specify input shape" or
// "recognition model has no outputs", and when the declared input cannot
// give a line height (see recognition_line_height).
murkline::Result<RecognitionModel> make_recognition_model(Model model);

// The 96-character default alphabet: space, digits, ASCII punctuation in code
// order, "E", A to Z, a to z (so "E" stands twice, classes 44 and 49).
const std::string& default_alphabet();

struct InkscanEngine {
    std::string alphabet = default_alphabet();
    // Runs mutate the model instance; detect_words serialises them.
    mutable std::optional<DetectionModel> detection_model;
    std::optional<RecognitionModel> recognition_model;
    std::optional<std::vector<std::uint32_t>> excluded_classes;
    DecodeMode decode_method;
    TextRules rules;  // the text rules on; all of them unless a measurement switched some off
    bool debug = false;
    std::unique_ptr<std::mutex> detection_lock = std::make_unique<std::mutex>();
};

// Text detection with the engine's detection model ("Detection model not
// loaded" without one).
murkline::Result<std::vector<WordBox>> detect_words(const InkscanEngine& engine, const Tensor& image);

}  // namespace inkscan
