#include "runtime/output_steps.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/core/hal/hal.hpp>

#include "runtime/lanes.hpp"

namespace inkscan {

namespace {

// Values go through the steps a block of this many vectors at a time, so
// that each step's kind is looked at once a block.
constexpr std::size_t block_vectors = 8;
constexpr std::size_t block_values = block_vectors * lane_count;
using Block = Lanes[block_vectors];

// The logistic on the runtime's vector exponential, and the tanh value by
// value.
__attribute__((noinline)) void finish_scalar(OutputStep::Kind kind, Block& v) {
    if (kind == OutputStep::Kind::Logistic) {
        alignas(32) float e[block_values];
        for (std::size_t j = 0; j < block_vectors; ++j) store_lanes(e + j * lane_count, -v[j]);
        cv::hal::exp32f(e, e, static_cast<int>(block_values));
        for (std::size_t j = 0; j < block_vectors; ++j) {
            Lanes t;
            load_lanes(t, e + j * lane_count);
            v[j] = 1.0f / (t + 1.0f);
        }
        return;
    }
    for (Lanes& t : v) {
        for (std::size_t i = 0; i < lane_count; ++i) t[i] = std::tanh(t[i]);
    }
}

// One step of a kind with a vector form, on a vector or on one value alike,
// so that a pass's last values get the very arithmetic of the others. (In
// place, since a vector passed by value crosses the plain build's ABI.)
template <OutputStep::Kind K>
struct Step {
    float a, b;
    template <class T>
    __attribute__((always_inline)) inline void operator()(T& t) const {
        using Kind = OutputStep::Kind;
        const T zero{}, one = zero + 1.0f;
        if constexpr (K == Kind::Relu) {
            t = t > 0.0f ? t : t * a;
        } else if constexpr (K == Kind::Clip) {
            t = t < a ? zero + a : t;
            t = t > b ? zero + b : t;
        } else if constexpr (K == Kind::HardSwish) {
            T gate = t * (1.0f / 6.0f) + 0.5f;
            gate = gate < zero ? zero : gate;
            gate = gate > one ? one : gate;
            t *= gate;
        } else {
            static_assert(K == Kind::Linear);
            t = t * a + b;
        }
    }
};

template <OutputStep::Kind K>
__attribute__((always_inline)) inline void each_vector(Block& v, const OutputStep& step) {
    const Step<K> f{step.alpha, step.beta};
    for (Lanes& t : v) f(t);
}

__attribute__((always_inline)) inline void finish_block(const OutputStep* steps, std::size_t step_count, Block& v) {
    using Kind = OutputStep::Kind;
    for (std::size_t s = 0; s < step_count; ++s) {
        switch (steps[s].kind) {
            case Kind::Relu: each_vector<Kind::Relu>(v, steps[s]); break;
            case Kind::Clip: each_vector<Kind::Clip>(v, steps[s]); break;
            case Kind::HardSwish: each_vector<Kind::HardSwish>(v, steps[s]); break;
            case Kind::Linear: each_vector<Kind::Linear>(v, steps[s]); break;
            case Kind::Logistic:
            case Kind::Tanh: finish_scalar(steps[s].kind, v); break;
        }
    }
}

struct NoStep {
    template <class T>
    void operator()(T&) const {}
};

// One step and then another: a linear one (a scale and shift the runtime
// folded in) or a clip (a hard sigmoid's second half).
template <class F, class G>
struct Then {
    F first;
    G second;
    template <class T>
    __attribute__((always_inline)) inline void operator()(T& t) const {
        first(t);
        second(t);
    }
};

// The bias and the one or two steps of the common chains, kept in
// registers all the way; the general pass below stores its block between
// steps.
template <class F>
__attribute__((always_inline)) inline void finish_with(F f, float bias, float* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 2 * lane_count <= n; i += 2 * lane_count) {
        Lanes u, v;
        load_lanes(u, x + i);
        load_lanes(v, x + i + lane_count);
        u += bias;
        v += bias;
        f(u);
        f(v);
        store_lanes(x + i, u);
        store_lanes(x + i + lane_count, v);
    }
    for (; i < n; ++i) {
        float t = x[i] + bias;
        f(t);
        x[i] = t;
    }
}

// Built for the wider vector units too, chosen when the program loads,
// since on the plain instruction set this pass costs about as much as the
// product before it.
__attribute__((target_clones("avx512f", "avx2", "default")))
void finish_on_vectors(const OutputStep* steps, std::size_t step_count, float bias, float* x, std::size_t n) {
    using Kind = OutputStep::Kind;
    if (step_count == 0) return finish_with(NoStep{}, bias, x, n);
    const bool second_in_pass = step_count == 2 && (steps[1].kind == Kind::Linear || steps[1].kind == Kind::Clip);
    if (step_count == 1 || second_in_pass) {
        const float a = steps[0].alpha, b = steps[0].beta;
        const auto run = [&](auto step) {
            if (step_count == 1) return finish_with(step, bias, x, n);
            const float a2 = steps[1].alpha, b2 = steps[1].beta;
            if (steps[1].kind == Kind::Linear) {
                return finish_with(Then<decltype(step), Step<Kind::Linear>>{step, {a2, b2}}, bias, x, n);
            }
            finish_with(Then<decltype(step), Step<Kind::Clip>>{step, {a2, b2}}, bias, x, n);
        };
        switch (steps[0].kind) {
            case Kind::Relu: return run(Step<Kind::Relu>{a, b});
            case Kind::Clip: return run(Step<Kind::Clip>{a, b});
            case Kind::HardSwish: return run(Step<Kind::HardSwish>{a, b});
            case Kind::Linear: return run(Step<Kind::Linear>{a, b});
            case Kind::Logistic:
            case Kind::Tanh: break;
        }
    }
    std::size_t i = 0;
    for (; i + block_values <= n; i += block_values) {
        Block v;
        for (std::size_t j = 0; j < block_vectors; ++j) {
            load_lanes(v[j], x + i + j * lane_count);
            v[j] += bias;
        }
        finish_block(steps, step_count, v);
        for (std::size_t j = 0; j < block_vectors; ++j) store_lanes(x + i + j * lane_count, v[j]);
    }
    if (i == n) return;
    // The last values, fewer than a block, padded with zeros.
    alignas(32) float rest[block_values] = {};
    std::copy(x + i, x + n, rest);
    Block v;
    for (std::size_t j = 0; j < block_vectors; ++j) {
        load_lanes(v[j], rest + j * lane_count);
        v[j] += bias;
    }
    finish_block(steps, step_count, v);
    for (std::size_t j = 0; j < block_vectors; ++j) store_lanes(rest + j * lane_count, v[j]);
    std::copy(rest, rest + (n - i), x + i);
}

}  // namespace

void finish_outputs(std::span<const OutputStep> steps, float bias, float* x, std::size_t n) {
    finish_on_vectors(steps.data(), steps.size(), bias, x, n);
}

}  // namespace inkscan
