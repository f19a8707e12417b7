#include "runtime/elementwise.hpp"

#include <algorithm>
#include <limits>

#include "runtime/lanes.hpp"

namespace inkscan {

__attribute__((target_clones("avx2", "default")))
void scale_values(const float* in, float* out, std::size_t n, float scale, float shift) {
    std::size_t i = 0;
    for (; i + lane_count <= n; i += lane_count) {
        Lanes v;
        load_lanes(v, in + i);
        store_lanes(out + i, v * scale + shift);
    }
    for (; i < n; ++i) out[i] = in[i] * scale + shift;
}

__attribute__((target_clones("avx2", "default")))
void scale_each_value(const float* in, float* out, std::size_t n, const float* scale, const float* shift) {
    std::size_t i = 0;
    for (; i + lane_count <= n; i += lane_count) {
        Lanes v, s = Lanes{} + 1.0f, b{};
        load_lanes(v, in + i);
        if (scale != nullptr) load_lanes(s, scale + i);
        if (shift != nullptr) load_lanes(b, shift + i);
        store_lanes(out + i, v * s + b);
    }
    for (; i < n; ++i) out[i] = in[i] * (scale != nullptr ? scale[i] : 1.0f) + (shift != nullptr ? shift[i] : 0.0f);
}

__attribute__((target_clones("avx2", "default")))
void upsample_row(const float* in, std::size_t in_w, std::size_t factor, float* out) {
    if (factor == 2) {  // the networks' usual step, in a loop the compiler vectorises
        for (std::size_t x = 0; x < in_w; ++x) out[2 * x] = out[2 * x + 1] = in[x];
        return;
    }
    for (std::size_t x = 0; x < in_w; ++x) std::fill_n(out + x * factor, factor, in[x]);
}


__attribute__((target_clones("avx2", "default")))
float mean_of(const float* in, std::size_t n) {
    if (n == 0) return 0.0f;
    Lanes sum{};
    std::size_t i = 0;
    for (; i + lane_count <= n; i += lane_count) {
        Lanes v;
        load_lanes(v, in + i);
        sum += v;
    }
    float total = 0.0f;
    for (std::size_t j = 0; j < lane_count; ++j) total += sum[j];
    for (; i < n; ++i) total += in[i];
    return total / static_cast<float>(n);
}

void sliding_max_down(const float* in, std::size_t n, std::size_t stride, std::size_t width, std::size_t before,
                      std::size_t after, float* out, float* scratch) {
    if (n == 0 || width == 0) return;
    // Blocks of the window's length: within each, the running maximum from
    // the block's start (ahead) and to its end (behind), row by row. A window
    // spans at most two blocks, so its maximum is one row of each.
    const std::size_t len = before + after + 1;
    float* ahead = scratch;
    float* behind = scratch + n * width;
    const auto row = [](auto* base, std::size_t y, std::size_t step) { return base + y * step; };
    const auto max_rows = [&](const float* a, const float* b, float* to) {
        combine_values(Combine::Max, a, 1.0f, b, 1.0f, to, width);
    };
    for (std::size_t y = 0; y < n; ++y) {
        if (y % len == 0) {
            std::copy_n(row(in, y, stride), width, row(ahead, y, width));
        } else {
            max_rows(row(ahead, y - 1, width), row(in, y, stride), row(ahead, y, width));
        }
    }
    for (std::size_t y = n; y-- > 0;) {
        if ((y + 1) % len == 0 || y + 1 == n) {
            std::copy_n(row(in, y, stride), width, row(behind, y, width));
        } else {
            max_rows(row(behind, y + 1, width), row(in, y, stride), row(behind, y, width));
        }
    }
    // A window in two blocks: the rest of the first, the start of the
    // second. A window in one block starts it, or ends where the block or
    // the rows end (only clipped windows are shorter than a block).
    for (std::size_t y = 0; y < n; ++y) {
        const std::size_t first = y > before ? y - before : 0;
        const std::size_t last = std::min(n - 1, y + after);
        float* to = out + y * stride;
        if (first / len != last / len) {
            max_rows(row(behind, first, width), row(ahead, last, width), to);
        } else if (first % len == 0) {
            std::copy_n(row(ahead, last, width), width, to);
        } else {
            std::copy_n(row(behind, first, width), width, to);
        }
    }
}

void sliding_max_along(const float* in, std::size_t n, std::size_t before, std::size_t after, float* out,
                       float* scratch) {
    if (n == 0) return;
    // The row with the clipped-off places as -inf, which no maximum takes:
    // window x is then span[x .. x + len - 1].
    const std::size_t len = before + after + 1, span_n = n + len - 1;
    float* span = scratch;
    std::fill_n(span, before, -std::numeric_limits<float>::infinity());
    std::copy_n(in, n, span + before);
    std::fill_n(span + before + n, after, -std::numeric_limits<float>::infinity());
    // After k doublings span[j] holds the maximum of the 2^k values from j
    // on; each bit of len adds the run of that length next in the window.
    std::fill_n(out, n, -std::numeric_limits<float>::infinity());
    std::size_t run = 1, taken = 0;
    for (std::size_t rest = len;;) {
        if (rest & 1) {
            combine_values(Combine::Max, out, 1.0f, span + taken, 1.0f, out, n);
            taken += run;
        }
        rest >>= 1;
        if (rest == 0) break;
        // In place: each value reads one further on, which is not yet overwritten.
        combine_values(Combine::Max, span, 1.0f, span + run, 1.0f, span, span_n - 2 * run + 1);
        run *= 2;
    }
}

__attribute__((target_clones("avx2", "default")))
void combine_values(Combine op, const float* a, float wa, const float* b, float wb, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + lane_count <= n; i += lane_count) {
        Lanes x, y;
        load_lanes(x, a + i);
        load_lanes(y, b + i);
        switch (op) {
            case Combine::Sum: x = x * wa + y * wb; break;
            case Combine::Product: x = x * y; break;
            case Combine::Max: x = x > y ? x : y; break;
        }
        store_lanes(out + i, x);
    }
    for (; i < n; ++i) {
        switch (op) {
            case Combine::Sum: out[i] = a[i] * wa + b[i] * wb; break;
            case Combine::Product: out[i] = a[i] * b[i]; break;
            case Combine::Max: out[i] = std::max(a[i], b[i]); break;
        }
    }
}

}  // namespace inkscan
