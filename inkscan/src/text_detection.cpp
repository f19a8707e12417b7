/*
 * Runs the detection network on a [C, H, W] grey image and turns its text-probability map into
 * rotated word boxes. The image is padded with black at the bottom and right up to the model's
 * fixed input size, and resized bilinearly only if it is larger on some axis. The top-left part of
 * the output that matches the image is taken and, where needed, resampled back to the image size.
 * That map is thresholded into a mask and traced into outer contours. Each contour is then fitted
 * with a minimum-area rectangle, grown by a margin and kept if large enough.
 */
#include "text_detection.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "geometry.hpp"
#include "tensor_ops.hpp"

namespace inkscan {

using murkline::make_error;
using murkline::Result;

namespace {

constexpr float kSimplifyTolerance = 2.0f;
constexpr float kPadValue = -0.5f;  // black in the grey range

// Formats a shape such as [1, 3, 640, 640] for error messages.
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
    // The input must have four axes, read as [N, C, H, W]; only the last two need fixed sizes.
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
    // Every element starts as the pad value, and the image rows are then copied over the top-left,
    // so only the added bottom rows and right columns keep it.
    Tensor out({1, c, ph, pw}, value);
    for (int ch = 0; ch < c; ++ch) {
        for (int y = 0; y < h; ++y) {
            // Row y of channel ch starts at (ch*h + y)*w in the source and at (ch*ph + y)*pw in
            // the wider, taller output.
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
    // The caller must ensure rows <= h and cols <= w; detect_word_boxes checks the output shape
    // for this first.
    const int n = in.shape[0], c = in.shape[1], h = in.shape[2], w = in.shape[3];
    Tensor out({n, c, rows, cols});
    // Batch and channel are walked as one index over n*c planes, each plane holding h rows of w
    // contiguous values.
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
        // The outline is simplified and its convex hull taken before the rectangle is fitted;
        // contours that yield no rectangle are skipped.
        const auto hull = convex_hull(simplify_closed_outline(points, kSimplifyTolerance));
        auto rect = min_area_rect(hull);
        if (!rect) continue;
        // Growing each side by `expand` adds twice it to each dimension: 2 turns a 40 by 10
        // rectangle into 44 by 14.
        rect->width += 2.0f * expand;
        rect->height += 2.0f * expand;
        // A negative expand that shrinks a side below zero, or a NaN size, fails this test and
        // aborts the process.
        if (!(rect->width >= 0.0f && rect->height >= 0.0f)) {
            std::fputs("assertion failed: width >= 0. && height >= 0.\n", stderr);
            std::abort();
        }
        if (rect->width * rect->height >= min_area) boxes.push_back(*rect);
    }
    return boxes;
}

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

    // Padding only enlarges. For a 500-high, 300-wide image and a 640 by 640 model, pad_bottom is
    // 140 and pad_right 340, and no resize follows.
    const int pad_bottom = std::max(in_h - height, 0);
    const int pad_right = std::max(in_w - width, 0);
    Tensor input = padded_input(image, pad_bottom, pad_right, kPadValue);
    // The padded input differs from the model size only when the image was larger on some axis,
    // and it is then squeezed to fit.
    if (input.shape[2] != in_h || input.shape[3] != in_w) {
        auto resized = resize_bilinear(input, in_h, in_w);
        if (!resized) return make_error(resized.error());
        input = std::move(resized).value();
    }

    RunTiming timing;
    // Only the first declared input and output are used, and timing is collected only when debug
    // is set.
    auto output = model->model.run(model->model.inputs()[0].name, input, model->model.outputs()[0].name,
                                   debug ? &timing : nullptr);
    if (!output) return make_error(output.error());
    if (debug) std::fprintf(stderr, "text detection: model run %.1f ms\n", timing.total_ms);

    // These are the output rows and columns that hold image rather than padding: 500 and 300 in
    // the example above. On an axis that was resized, the padding is zero and the whole axis maps
    // to the image.
    const int rows = in_h - pad_bottom;
    const int cols = in_w - pad_right;
    const auto& out_shape = output->shape;
    // A larger output is accepted, but only its top-left part is read.
    if (out_shape.size() != 4 || out_shape[2] < rows || out_shape[3] < cols) {
        return make_error("detection model output has unexpected shape " + shape_text(out_shape));
    }
    if (out_shape[0] != 1 || out_shape[1] != 1) {
        return make_error("detection model output must have one batch and one channel, got shape " +
                          shape_text(out_shape));
    }
    std::vector<std::uint8_t> mask;
    // This holds exactly when the image fit within the model on both axes.
    if (rows == height && cols == width) {
        // The image went in at its own size: the map needs no resampling
        // (which would be the identity), only the threshold.
        mask.resize(static_cast<std::size_t>(height) * width);
        const std::size_t out_w = static_cast<std::size_t>(out_shape[3]);
        for (int y = 0; y < height; ++y) {
            // Rows are strided by the output's own width, which can exceed the image width.
            const float* src = output->data.data() + y * out_w;
            std::uint8_t* dst = mask.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) dst[x] = static_cast<std::uint8_t>(src[x] > model->text_threshold);
        }
    } else {
        // Otherwise the image part is cropped and resampled to the image size, so the mask's
        // pixels line up with the image's.
        Tensor cropped = crop_top_left(*output, rows, cols);
        auto map = resize_bilinear(cropped, height, width);
        if (!map) return make_error(map.error());
        mask = text_mask(map->data, model->text_threshold);
    }
    const auto contours = trace_outer_contours(mask, width, height);
    return word_boxes_from_contours(contours, word_box_expand, model->min_word_area);
}

}  // namespace inkscan
