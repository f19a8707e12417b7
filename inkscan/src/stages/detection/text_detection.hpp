#pragma once
// Text detection: runs the detection model over the prepared grey image,
// thresholds its text-probability map, traces the outline of every text
// patch and fits an oriented rectangle around each.

#include <optional>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "inkscan/model.hpp"
#include "runtime/tensor.hpp"
#include "stages/detection/contours.hpp"
#include "stages/detection/word_box.hpp"

namespace inkscan {

// The detection model with what detection needs to know about it.
struct DetectionModel {
    Model model;
    // Declared shape of the model's first input; detection needs
    // [any, any, fixed height, fixed width].
    std::optional<std::vector<Dim>> input_shape;
    float min_word_area = 100.0f;
    float text_threshold = 0.2f;
};

// How much every fitted rectangle grows on each side.
inline constexpr float word_box_expand = 3.0f;

// Finds the word boxes of `image`, a [channels, height, width] tensor of
// grey values in -0.5 .. 0.5, in the image's pixel coordinates and in the
// order their outlines were found. `model` may be null ("Detection model
// not loaded"). With `debug`, the model run's timing report is printed.
murkline::Result<std::vector<WordBox>> detect_word_boxes(DetectionModel* model, const Tensor& image,
                                                         bool debug = false);

// Fits one rectangle per contour, grows it by `expand` on every side and
// keeps it when its area is at least `min_area`; in contour order.
std::vector<WordBox> word_boxes_from_contours(const std::vector<Contour>& contours, float expand, float min_area);

// The text mask: 1 where a probability is greater than `threshold`, else 0
// (NaN is background).
std::vector<std::uint8_t> text_mask(std::span<const float> probabilities, float threshold);

}  // namespace inkscan
