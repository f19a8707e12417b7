#pragma once
// Depthwise 2-D convolution of one channel plane: every output pixel is the
// bias plus the kernel's weighted sum of the input window around it, with
// zeros outside the input. The recognition and detection networks spend a
// large share of their time in 5 x 5 depthwise layers, which the inference
// runtime runs on a slow general path; this kernel runs them instead.

#include <cstddef>
#include <cstdint>
#include <span>

namespace inkscan {

struct DepthwiseShape {
    int kernel_h = 1, kernel_w = 1;
    int stride_h = 1, stride_w = 1;
    int pad_h = 0, pad_w = 0;  // the same on both sides

    // The output size along one axis for an input of `in` pixels: the
    // runtime's own rule. While sizes are still unknown at load time they
    // are 0, and stay 0 through every layer, whatever its stride.
    static int output_size(int in, int kernel, int stride, int pad) {
        if (in == 0) return 0;
        return (in + 2 * pad - kernel) / stride + 1;
    }
    int output_h(int in_h) const { return output_size(in_h, kernel_h, stride_h, pad_h); }
    int output_w(int in_w) const { return output_size(in_w, kernel_w, stride_w, pad_w); }
    bool valid() const {
        return kernel_h >= 1 && kernel_w >= 1 && stride_h >= 1 && stride_w >= 1 && pad_h >= 0 && pad_w >= 0 &&
               pad_h < kernel_h && pad_w < kernel_w;
    }
};

// Floats of scratch space that depthwise_convolve_plane needs.
std::size_t depthwise_scratch_size(const DepthwiseShape& shape, int in_h, int in_w);

// Convolves the in_h x in_w plane `in` with the kernel_h x kernel_w `kernel`
// into `out` (output_h x output_w). `scratch` holds at least
// depthwise_scratch_size floats. The caller checks that the shape is valid
// and the sizes positive.
void depthwise_convolve_plane(const float* in, int in_h, int in_w, const float* kernel, float bias,
                              const DepthwiseShape& shape, float* out, std::span<float> scratch);

}  // namespace inkscan
