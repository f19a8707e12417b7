#include "stages/detection/text_detection.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "common/fatal_error.hpp"
#include "runtime/tensor_ops.hpp"
#include "stages/detection/detection_tiles.hpp"
#include "stages/detection/geometry.hpp"

namespace inkscan {

using murkline::make_error;
using murkline::Result;

namespace {

constexpr float kSimplifyTolerance = 2.0f;
constexpr float kPadValue = -0.5f;  // black in the grey range

std::string shape_text(const std::vector<int>& shape) {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(shape[i]);
    }
    return s + "]";
}

// Fixed height and width of the declared input, when usable.
std::optional<std::pair<int, int>> model_dims(const std::optional<std::vector<Dim>>& shape) {
    if (!shape || shape->size() != 4) return std::nullopt;
    const Dim& h = (*shape)[2];
    const Dim& w = (*shape)[3];
    if (!h.fixed() || !w.fixed()) return std::nullopt;
    // A size the runtime cannot make a tensor of is as unusable as none.
    constexpr auto max_dim = std::numeric_limits<int>::max();
    if (*h.size < 1 || *w.size < 1 || *h.size > max_dim || *w.size > max_dim) return std::nullopt;
    return std::pair{static_cast<int>(*h.size), static_cast<int>(*w.size)};
}

// The image [C, H, W] as the model input [1, C, H + pad_bottom, W + pad_right],
// the added rows and columns set to the constant.
Tensor padded_input(const Tensor& image, int pad_bottom, int pad_right, float value) {
    const int c = image.shape[0], h = image.shape[1], w = image.shape[2];
    const int ph = h + pad_bottom, pw = w + pad_right;
    if (pad_bottom == 0 && pad_right == 0) return Tensor({1, c, h, w}, image.data);
    Tensor out({1, c, ph, pw}, value);
    for (int ch = 0; ch < c; ++ch) {
        for (int y = 0; y < h; ++y) {
            const float* src = image.data.data() + (static_cast<std::size_t>(ch) * h + y) * w;
            float* dst = out.data.data() + (static_cast<std::size_t>(ch) * ph + y) * pw;
            std::copy(src, src + w, dst);
        }
    }
    return out;
}

// Keeps rows [0, rows) and columns [0, cols) of the last two axes of a
// four-axis tensor.
Tensor crop_top_left(const Tensor& in, int rows, int cols) {
    const int n = in.shape[0], c = in.shape[1], h = in.shape[2], w = in.shape[3];
    Tensor out({n, c, rows, cols});
    for (int plane = 0; plane < n * c; ++plane) {
        for (int y = 0; y < rows; ++y) {
            const float* src = in.data.data() + (static_cast<std::size_t>(plane) * h + y) * w;
            float* dst = out.data.data() + (static_cast<std::size_t>(plane) * rows + y) * cols;
            std::copy(src, src + cols, dst);
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> text_mask(std::span<const float> probabilities, float threshold) {
    std::vector<std::uint8_t> mask(probabilities.size());
    std::transform(probabilities.begin(), probabilities.end(), mask.begin(),
                   [threshold](float p) { return static_cast<std::uint8_t>(p > threshold); });
    return mask;
}

std::vector<WordBox> word_boxes_from_contours(const std::vector<Contour>& contours, float expand, float min_area) {
    std::vector<WordBox> boxes;
    std::vector<PointF> points;
    for (const Contour& contour : contours) {
        points.clear();
        for (const PointI& p : contour) points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
        const auto hull = convex_hull(simplify_closed_outline(points, kSimplifyTolerance));
        auto rect = min_area_rect(hull);
        if (!rect) continue;
        rect->width += 2.0f * expand;
        rect->height += 2.0f * expand;
        if (!(rect->width >= 0.0f && rect->height >= 0.0f)) {
            murkline::fatal_error("assertion failed: width >= 0. && height >= 0.");
        }
        if (rect->width * rect->height >= min_area) boxes.push_back(*rect);
    }
    return boxes;
}

namespace {

// Runs the model on one input of its own size and checks that the output is
// a one-channel map holding at least `rows` x `cols`.
Result<Tensor> run_detection(DetectionModel& model, const Tensor& input, int rows, int cols, bool debug) {
    RunTiming timing;
    auto output = model.model.run(model.model.inputs()[0].name, input, model.model.outputs()[0].name,
                                  debug ? &timing : nullptr);
    if (!output) return make_error(output.error());
    if (debug) std::fprintf(stderr, "text detection: model run %.1f ms\n", timing.total_ms);
    const auto& out_shape = output->shape;
    if (out_shape.size() != 4 || out_shape[2] < rows || out_shape[3] < cols) {
        return make_error("detection model output has unexpected shape " + shape_text(out_shape));
    }
    if (out_shape[0] != 1 || out_shape[1] != 1) {
        return make_error("detection model output must have one batch and one channel, got shape " +
                          shape_text(out_shape));
    }
    return output;
}

// The probability map of an image detected in one run: padded up to the
// model input, or squeezed into it.
Result<Tensor> single_run_map(DetectionModel& model, const Tensor& image, int in_h, int in_w, bool debug,
                              bool& at_own_size) {
    const int height = image.shape[1], width = image.shape[2];
    const int pad_bottom = std::max(in_h - height, 0);
    const int pad_right = std::max(in_w - width, 0);
    Tensor input = padded_input(image, pad_bottom, pad_right, kPadValue);
    if (input.shape[2] != in_h || input.shape[3] != in_w) {
        auto resized = resize_bilinear(input, in_h, in_w);
        if (!resized) return make_error(resized.error());
        input = std::move(resized).value();
    }
    const int rows = in_h - pad_bottom;
    const int cols = in_w - pad_right;
    auto output = run_detection(model, input, rows, cols, debug);
    if (!output) return output;
    at_own_size = rows == height && cols == width;
    if (output->shape[2] == rows && output->shape[3] == cols) return output;
    return crop_top_left(*output, rows, cols);
}

// The probability map of a large image stitched from tiles of the model's
// input size: each tile is run on its own and supplies the probabilities of
// the part it owns (up to the middle of its overlaps with its neighbours),
// at the plan's scale.
Result<Tensor> tiled_map(DetectionModel& model, const Tensor& image, const TilePlan& plan, int in_h, int in_w,
                         bool debug) {
    const int channels = image.shape[0];
    Tensor scaled_image;
    const Tensor* source = &image;
    if (plan.height != image.shape[1] || plan.width != image.shape[2]) {
        auto resized = resize_bilinear(image, plan.height, plan.width);
        if (!resized) return make_error(resized.error());
        scaled_image = std::move(resized).value();
        source = &scaled_image;
    }
    Tensor map({1, 1, plan.height, plan.width}, 0.0f);
    Tensor input({1, channels, in_h, in_w});
    for (const TileSpan& row : plan.rows) {
        for (const TileSpan& col : plan.columns) {
            std::fill(input.data.begin(), input.data.end(), kPadValue);
            for (int ch = 0; ch < channels; ++ch) {
                for (int y = 0; y < row.length; ++y) {
                    const float* src = source->data.data() +
                                       (static_cast<std::size_t>(ch) * plan.height + row.start + y) * plan.width +
                                       col.start;
                    float* dst = input.data.data() + (static_cast<std::size_t>(ch) * in_h + y) * in_w;
                    std::copy(src, src + col.length, dst);
                }
            }
            auto output = run_detection(model, input, row.length, col.length, debug);
            if (!output) return make_error(output.error());
            const std::size_t out_w = static_cast<std::size_t>(output->shape[3]);
            const int cols = col.owned_end - col.owned_begin;
            for (int y = row.owned_begin; y < row.owned_end; ++y) {
                const float* src = output->data.data() + static_cast<std::size_t>(y - row.start) * out_w +
                                   (col.owned_begin - col.start);
                float* dst = map.data.data() + static_cast<std::size_t>(y) * plan.width + col.owned_begin;
                std::copy(src, src + cols, dst);
            }
        }
    }
    return map;
}

}  // namespace

Result<std::vector<WordBox>> detect_word_boxes(DetectionModel* model, const Tensor& image, bool debug) {
    if (model == nullptr) return make_error("Detection model not loaded");
    const auto dims = model_dims(model->input_shape);
    if (!dims) return make_error("failed to get model dims");
    const auto [in_h, in_w] = *dims;

    if (image.shape.size() != 3 || !image.consistent()) {
        return make_error("detection input must be a [channels, height, width] tensor, got " + shape_text(image.shape));
    }
    const int channels = image.shape[0];
    const int height = image.shape[1];
    const int width = image.shape[2];
    // No pixels, no text.
    if (channels <= 0 || height <= 0 || width <= 0) return std::vector<WordBox>{};
    if (model->model.inputs().empty() || model->model.outputs().empty()) {
        return make_error("detection model has no input or no output");
    }

    // Screens up to a moderate squeeze are detected in one run; larger and
    // taller images in tiles, near their own resolution.
    bool at_own_size = false;
    const auto plan = plan_detection_tiles(height, width, in_h, in_w);
    auto map = plan ? tiled_map(*model, image, *plan, in_h, in_w, debug)
                    : single_run_map(*model, image, in_h, in_w, debug, at_own_size);
    if (!map) return make_error(map.error());
    if (plan && plan->height == height && plan->width == width) at_own_size = true;

    std::vector<std::uint8_t> mask;
    if (at_own_size) {
        // The map already has the image's size: resampling would be the
        // identity, only the threshold is left.
        mask = text_mask(map->data, model->text_threshold);
    } else {
        auto resized = resize_bilinear(*map, height, width);
        if (!resized) return make_error(resized.error());
        mask = text_mask(resized->data, model->text_threshold);
    }
    const auto contours = trace_outer_contours(mask, width, height);
    return word_boxes_from_contours(contours, word_box_expand, model->min_word_area);
}

}  // namespace inkscan
