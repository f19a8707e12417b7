#include "runtime/output_steps.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace inkscan {

namespace {

// Eight floats handled as one value: the compiler's vector extension,
// which each clone below maps onto its own vector unit.
typedef float Lanes __attribute__((vector_size(32)));
constexpr std::size_t lane_count = 8;

template <class Step>
void each_lane_group(float* values, std::size_t count, Step step) {
    for (std::size_t j = 0; j < count; j += lane_count) {
        Lanes v;
        std::memcpy(&v, values + j, sizeof v);
        step(v);
        std::memcpy(values + j, &v, sizeof v);
    }
}

// A chunk at a time goes through every step in registers. Built for the
// wider vector units too, chosen when the program loads, since on the plain
// instruction set this pass costs about as much as the product before it.
__attribute__((target_clones("avx512f", "avx2", "default")))
void finish_on_vectors(const OutputStep* steps, std::size_t step_count, float bias, float* x, std::size_t n) {
    using Kind = OutputStep::Kind;
    constexpr std::size_t chunk = 64;
    const Lanes zero{}, one = zero + 1.0f;
    alignas(32) float v[chunk];
    for (std::size_t start = 0; start < n; start += chunk) {
        const std::size_t len = std::min(chunk, n - start);
        float* row = x + start;
        for (std::size_t i = 0; i < len; ++i) v[i] = row[i] + bias;
        std::fill(v + len, v + chunk, 0.0f);
        for (std::size_t s = 0; s < step_count; ++s) {
            const float a = steps[s].alpha, b = steps[s].beta;
            const Lanes lo = zero + a, hi = zero + b;
            switch (steps[s].kind) {
                case Kind::Relu:
                    each_lane_group(v, chunk, [&](Lanes& t) { t = t > 0.0f ? t : t * a; });
                    break;
                case Kind::Clip:
                    each_lane_group(v, chunk, [&](Lanes& t) {
                        t = t < lo ? lo : t;
                        t = t > hi ? hi : t;
                    });
                    break;
                case Kind::HardSwish:
                    each_lane_group(v, chunk, [&](Lanes& t) {
                        Lanes gate = t * (1.0f / 6.0f) + 0.5f;
                        gate = gate < zero ? zero : gate;
                        gate = gate > one ? one : gate;
                        t *= gate;
                    });
                    break;
                case Kind::Logistic:
                    for (std::size_t i = 0; i < len; ++i) v[i] = 1.0f / (1.0f + std::exp(-v[i]));
                    break;
                case Kind::Tanh:
                    for (std::size_t i = 0; i < len; ++i) v[i] = std::tanh(v[i]);
                    break;
                case Kind::Linear:
                    each_lane_group(v, chunk, [&](Lanes& t) { t = t * a + b; });
                    break;
            }
        }
        std::copy(v, v + len, row);
    }
}

}  // namespace

void finish_outputs(std::span<const OutputStep> steps, float bias, float* x, std::size_t n) {
    finish_on_vectors(steps.data(), steps.size(), bias, x, n);
}

}  // namespace inkscan
