#pragma once
// Convolutions and batched matrix products on the oneDNN kernel library,
// for the engine's own runtime layers (runtime_layers.cpp). This and its
// source file are the only places that see oneDNN; tensors here are plain
// float arrays in the runtime's [batch, channels, height, width] order.
//
// An operation object is used by one thread at a time (a model instance is
// never run on two threads at once); different objects may run at the same
// time on different threads. Work is shared out on the runtime's worker
// pool; the library starts no threads of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "runtime/output_steps.hpp"

namespace inkscan {

// A 2-D convolution as the model declares it.
struct ConvolutionGeometry {
    int in_channels = 0, out_channels = 0, groups = 1;
    int kernel_h = 1, kernel_w = 1;
    int stride_h = 1, stride_w = 1;
    int dilation_h = 1, dilation_w = 1;
    int pad_top = 0, pad_left = 0, pad_bottom = 0, pad_right = 0;

    // The output size for an input of in_h x in_w pixels; also used while
    // sizes are still unknown (0) at load time, as the runtime does.
    int output_h(int in_h) const;
    int output_w(int in_w) const;
    bool valid() const;
};

class KernelConvolution {
public:
    // `weights` as the model stores them, [out, in / groups, kh, kw], read
    // in place for as long as this object lives (a fold copies them first);
    // `bias` empty or one value per output channel. The caller checks
    // geometry.valid() and the sizes.
    KernelConvolution(const ConvolutionGeometry& geometry, std::span<const float> weights, std::vector<float> bias);
    KernelConvolution(KernelConvolution&&) noexcept;
    KernelConvolution& operator=(KernelConvolution&&) noexcept;
    ~KernelConvolution();

    const ConvolutionGeometry& geometry() const;

    // Whether a convolution of this geometry runs on the runtime's own
    // layout without reordering: a 1 x 1 over whole planes, or a dense one
    // of stride 1 with a kernel of at least two rows and two columns whose
    // padding keeps the plane's size. Any other takes the library's blocked
    // layout, reordered to and fro.
    static bool runs_on_plain_layout(const ConvolutionGeometry& geometry);

    // Folds a following per-channel affine step (x * scale + shift, each
    // one value or one per output channel) into the weights and the bias.
    void fold_affine(std::span<const float> scale, std::span<const float> shift);
    void set_output_steps(std::vector<OutputStep> steps);

    // dst [batch, out, output_h, output_w] from src [batch, in, in_h, in_w].
    void run(const float* src, int batch, int in_h, int in_w, float* dst);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// out[s] (m x k) = a[s] (m x n) * b[s] (n x k) for every slice s, all row-major.
// Keeps nothing between calls, whatever the sizes.
class KernelMatrixProduct {
public:
    void run(const float* a, const float* b, float* out, std::size_t slices, int m, int n, int k) const;

    // out (m x k, rows ldc apart) = a (m x n) * b (n x k, rows ldb apart),
    // all row-major, on the calling thread alone.
    static void run_block(const float* a, const float* b, float* out, std::size_t m, std::size_t n, std::size_t k,
                          std::size_t ldb, std::size_t ldc);
};

}  // namespace inkscan
