/*
 * Doubles an image's width and height with a separable Lanczos-3 filter. Tap tables for each axis
 * are built once. Output rows are then split into strips of 64 and processed in parallel. Each
 * strip first resamples, across, only the source rows it needs into float rows, then combines
 * those rows downward into its own output rows. Strips write disjoint output rows and only read
 * the shared tap tables and source image.
 */
#include "lanczos3.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/numeric.hpp"
#include "inkscan/worker_pool.hpp"

namespace murkline {

namespace {

constexpr double support = 3.0;
constexpr std::size_t strip_rows = 64;  // output rows per task

// Returns the limit 1 at zero instead of evaluating 0/0.
double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// The source pixels and normalised weights of every output pixel along one axis.
struct Taps {
    std::size_t first = 0;
    std::vector<float> weights;
};

// Example for doubling (ratio 0.5): output pixel 0 samples the source at 0.25. Its candidate taps
// -3..3 are cut to 0..3 at the left edge, at distances 0.25, 1.25, 2.25 and 3.25 (the last weighs
// 0). The remaining weights are divided by their sum, so border pixels still sum to 1.
std::vector<Taps> taps_for(std::size_t source, std::size_t target) {
    std::vector<Taps> all(target);
    const double ratio = static_cast<double>(source) / static_cast<double>(target);
    for (std::size_t i = 0; i < target; ++i) {
        // Sample point in source pixels; source pixel j has its centre at j + 0.5.
        const double centre = (static_cast<double>(i) + 0.5) * ratio;
        // Source pixels whose centres can lie within the support, later clamped to [0, source).
        const auto lo = static_cast<std::ptrdiff_t>(std::floor(centre - support));
        const auto hi = static_cast<std::ptrdiff_t>(std::ceil(centre + support));
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(lo, 0);
        const std::ptrdiff_t last = std::min<std::ptrdiff_t>(hi, static_cast<std::ptrdiff_t>(source));
        std::vector<double> w;
        double sum = 0.0;
        for (std::ptrdiff_t j = first; j < last; ++j) {
            const double v = lanczos3_weight(static_cast<double>(j) + 0.5 - centre);
            w.push_back(v);
            sum += v;
        }
        all[i].first = static_cast<std::size_t>(first);
        // A zero sum leaves all weights 0 instead of dividing by zero.
        for (double v : w) all[i].weights.push_back(static_cast<float>(sum != 0.0 ? v / sum : 0.0));
    }
    return all;
}

}  // namespace

double lanczos3_weight(double x) {
    // The negated comparison also sends NaN to 0.
    if (!(std::fabs(x) < support)) return 0.0;
    return sinc(x) * sinc(x / support);
}

RgbPixmap enlarge_twice_lanczos3(const RgbPixmap& image) {
    const std::size_t sw = image.width, sh = image.height;
    const std::size_t dw = sw * 2, dh = sh * 2;
    // An empty source gives an output with a zero dimension, without building tap tables.
    if (sw == 0 || sh == 0) return RgbPixmap(static_cast<std::uint32_t>(dw), static_cast<std::uint32_t>(dh));
    RgbPixmap out(static_cast<std::uint32_t>(dw), static_cast<std::uint32_t>(dh));
    const auto across = taps_for(sw, dw);
    const auto down = taps_for(sh, dh);

    const std::size_t strips = (dh + strip_rows - 1) / strip_rows;
    inkscan::parallel_for_each(strips, [&](std::size_t s) {
        const std::size_t y0 = s * strip_rows, y1 = std::min(dh, y0 + strip_rows);
        // Source rows this strip reads, resampled across into floats first.
        const std::size_t r0 = down[y0].first;
        std::size_t r1 = r0;
        for (std::size_t y = y0; y < y1; ++y) r1 = std::max(r1, down[y].first + down[y].weights.size());
        std::vector<float> across_rows((r1 - r0) * dw * 3);
        for (std::size_t r = r0; r < r1; ++r) {
            const std::uint8_t* src = image.pixels.data() + r * sw * 3;
            float* dst = across_rows.data() + (r - r0) * dw * 3;
            for (std::size_t x = 0; x < dw; ++x) {
                const auto& t = across[x];
                float acc[3] = {0, 0, 0};
                for (std::size_t k = 0; k < t.weights.size(); ++k) {
                    const std::uint8_t* p = src + (t.first + k) * 3;
                    acc[0] += t.weights[k] * p[0];
                    acc[1] += t.weights[k] * p[1];
                    acc[2] += t.weights[k] * p[2];
                }
                dst[x * 3] = acc[0];
                dst[x * 3 + 1] = acc[1];
                dst[x * 3 + 2] = acc[2];
            }
        }
        std::vector<float> acc(dw * 3);
        for (std::size_t y = y0; y < y1; ++y) {
            const auto& t = down[y];
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float w = t.weights[k];
                const float* row = across_rows.data() + (t.first + k - r0) * dw * 3;
                for (std::size_t i = 0; i < dw * 3; ++i) acc[i] += w * row[i];
            }
            std::uint8_t* dst = out.pixels.data() + y * dw * 3;
            for (std::size_t i = 0; i < dw * 3; ++i) {
                // The kernel's negative lobes can overshoot 0..255 near sharp edges, so the
                // rounded value is clamped.
                dst[i] = static_cast<std::uint8_t>(std::clamp(saturating_round<int>(acc[i]), 0, 255));
            }
        }
    });
    return out;
}

}  // namespace murkline
