/*
 * Bilinear resizing of a tensor's last two axes. resize_bilinear checks the shape, builds the
 * output tensor, and hands each height-by-width plane at its offset to resize_plane_bilinear. That
 * function wraps the buffers as OpenCV matrices and lets cv::resize fill the output in place.
 */
#include "runtime/tensor_ops.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace inkscan {

using murkline::make_error;
using murkline::Result;

// OpenCV's INTER_LINEAR on float planes computes exactly the half-pixel
// bilinear sampling described above, including its clamping at the edges.
void resize_plane_bilinear(const float* src, int src_h, int src_w, float* dst, int dst_h, int dst_w) {
    const cv::Mat in(src_h, src_w, CV_32F, const_cast<float*>(src));
    // Since its size and type already match, cv::resize writes into dst rather than allocating.
    cv::Mat out(dst_h, dst_w, CV_32F, dst);
    cv::resize(in, out, cv::Size(dst_w, dst_h), 0.0, 0.0, cv::INTER_LINEAR);
}

Result<Tensor> resize_bilinear(const Tensor& input, int height, int width) {
    const std::size_t rank = input.shape.size();
    if (rank < 2 || !input.consistent()) return make_error("resize: tensor has no image axes");
    const int src_h = input.shape[rank - 2];
    const int src_w = input.shape[rank - 1];
    if (src_h <= 0 || src_w <= 0) return make_error("resize: the tensor is empty");
    if (height <= 0 || width <= 0) return make_error("resize: the target size is empty");

    std::vector<int> shape = input.shape;
    shape[rank - 2] = height;
    shape[rank - 1] = width;
    Tensor out(shape);
    const std::size_t in_plane = static_cast<std::size_t>(src_h) * static_cast<std::size_t>(src_w);
    const std::size_t out_plane = static_cast<std::size_t>(height) * static_cast<std::size_t>(width);
    // For shape [2, 3, 4, 5], in_plane is 20 and size is 120, giving 6 planes.
    const std::size_t planes = in_plane == 0 ? 0 : input.size() / in_plane;
    try {
        for (std::size_t p = 0; p < planes; ++p) {
            resize_plane_bilinear(input.data.data() + p * in_plane, src_h, src_w, out.data.data() + p * out_plane,
                                  height, width);
        }
    } catch (const cv::Exception& e) {
        // OpenCV errors become an error result instead of escaping.
        return make_error(std::string("resize failed: ") + e.what());
    }
    return out;
}

}  // namespace inkscan
