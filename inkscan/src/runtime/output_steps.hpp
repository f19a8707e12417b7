#pragma once
// Element-wise steps on a layer's output (the activations the runtime folds
// into the layer before them), applied on vector code in one pass while the
// output is still in cache. The runtime's own activations take a scalar
// path with a division and branches per value, which on these networks
// costs more than the depthwise convolutions they follow.

#include <cstddef>
#include <cstdint>
#include <span>

namespace inkscan {

struct OutputStep {
    enum class Kind : std::uint8_t {
        Relu,       // x > 0 ? x : alpha * x
        Clip,       // min(max(x, alpha), beta)
        HardSwish,  // x * clip(x / 6 + 1 / 2, 0, 1)
        Logistic,   // 1 / (1 + exp(-x))
        Tanh,
        Linear,  // alpha * x + beta
    };
    Kind kind = Kind::Linear;
    float alpha = 0.0f, beta = 0.0f;
};

// Adds `bias` to the n values at x, then applies `steps` in order.
void finish_outputs(std::span<const OutputStep> steps, float bias, float* x, std::size_t n);

}  // namespace inkscan
