/*
 * Checks the convolution and matrix-product kernels against sums written out in plain loops.
 * Inputs and weights come from sine ramps, and every output buffer starts filled with NaN, so an
 * element the kernel never writes fails the comparison as surely as a wrong one. A convolution is
 * built from its geometry, weights and bias; any folded scale and shift and any output steps are
 * set next; run then fills a batch of channel planes. The dense and matrix cases add up in double
 * precision and allow a wider tolerance than the float-only cases.
 */
#include "runtime/kernel_library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "reference_convolution.hpp"

namespace inkscan {
namespace {

using testing::depthwise_geometry;
using testing::reference_depthwise;

// Fills n values with sin(i * step) + offset, so neighbouring values differ and a swapped index or
// misplaced tap changes the result: ramp(3, 1.3f, 0) gives about {0, 0.964, 0.516}.
std::vector<float> ramp(std::size_t n, float step, float offset) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<float>(i) * step) + offset;
    return v;
}

// Each output plane must match reference_depthwise run on the matching input plane with that
// channel's own taps and bias, over strides, paddings and planes smaller than the kernel.
TEST(KernelConvolution, DepthwiseMatchesTheWrittenOutSumForEveryShape) {
    struct Case {
        int h, w;
        ConvolutionGeometry shape;
    };
    // Three channels, matching the three bias values below; each channel has its own filter of
    // kernel_h * kernel_w taps.
    constexpr int channels = 3;
    const Case cases[] = {
        {12, 200, depthwise_geometry(channels, 5, 5, 1, 1, 2, 2)},  // the networks' common layer
        {12, 200, depthwise_geometry(channels, 5, 5, 2, 1, 2, 2)},  // halves the height only
        {9, 13, depthwise_geometry(channels, 5, 5, 2, 2, 2, 2)},    // odd sizes, both strides
        {1, 1, depthwise_geometry(channels, 5, 5, 1, 1, 2, 2)},     // a plane smaller than the kernel: borders only
        {3, 2, depthwise_geometry(channels, 7, 3, 1, 1, 3, 1)},     // tall kernel on a tiny plane
        {6, 17, depthwise_geometry(channels, 5, 5, 1, 1, 0, 0)},    // no padding
        {6, 17, depthwise_geometry(channels, 4, 4, 1, 3, 1, 2)},    // even kernel, uneven stride
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << "x" << c.w << " kernel " << c.shape.kernel_h << "x"
                                          << c.shape.kernel_w << " stride " << c.shape.stride_h << ","
                                          << c.shape.stride_w);
        const std::size_t plane = static_cast<std::size_t>(c.h) * c.w;
        const std::size_t taps = static_cast<std::size_t>(c.shape.kernel_h) * c.shape.kernel_w;
        const int batch = 2;
        // Two images, each stored as `channels` consecutive planes of h * w values.
        const auto in = ramp(plane * channels * batch, 0.37f, 0.1f);
        const auto kernel = ramp(taps * channels, 1.3f, -0.05f);
        const std::vector<float> bias{0.25f, -0.5f, 0.0f};
        KernelConvolution conv(c.shape, kernel, bias);
        const int oh = c.shape.output_h(c.h), ow = c.shape.output_w(c.w);
        const std::size_t out_plane = static_cast<std::size_t>(oh) * ow;
        // NaN fill: any output position the kernel skips cannot pass ASSERT_NEAR.
        std::vector<float> out(out_plane * channels * batch, std::nanf(""));
        conv.run(in.data(), batch, c.h, c.w, out.data());
        for (int b = 0; b < batch; ++b) {
            for (int ch = 0; ch < channels; ++ch) {
                // Index of the plane for image b, channel ch; with three channels, image 1 channel
                // 2 is plane 5, and input and output use the same index.
                const std::size_t p = static_cast<std::size_t>(b) * channels + ch;
                const auto expected = reference_depthwise(in.data() + p * plane, c.h, c.w, kernel.data() + ch * taps,
                                                          bias[static_cast<std::size_t>(ch)], c.shape);
                ASSERT_EQ(expected.size(), out_plane);
                for (std::size_t i = 0; i < out_plane; ++i) {
                    ASSERT_NEAR(out[p * out_plane + i], expected[i], 1e-5f) << "image " << b << " channel " << ch;
                }
            }
        }
    }
}

// A 1 x 1 convolution with a folded scale and shift and every kind of
// output step, against the same arithmetic written out.
TEST(KernelConvolution, PointwiseWithFoldedScaleAndOutputSteps) {
    using Kind = OutputStep::Kind;
    // Captureless lambdas convert to the plain function pointer, which gives the expected value of
    // each step chain for one input.
    struct Case {
        std::vector<OutputStep> steps;
        float (*apply)(float);
    };
    const Case cases[] = {
        {{{Kind::Relu, 0.1f, 0}}, [](float x) { return x > 0 ? x : 0.1f * x; }},
        {{{Kind::Clip, -0.2f, 0.3f}}, [](float x) { return std::clamp(x, -0.2f, 0.3f); }},
        {{{Kind::HardSwish, 0, 0}}, [](float x) { return x * std::clamp(x / 6 + 0.5f, 0.0f, 1.0f); }},
        {{{Kind::Logistic, 0, 0}}, [](float x) { return 1 / (1 + std::exp(-x)); }},
        {{{Kind::Tanh, 0, 0}}, [](float x) { return std::tanh(x); }},
        {{{Kind::Linear, 0.5f, 0.25f}}, [](float x) { return 0.5f * x + 0.25f; }},
        // the networks' run: hardswish, then a scale, then a shift
        {{{Kind::HardSwish, 0, 0}, {Kind::Linear, 0.5f, 0}, {Kind::Linear, 1, 0.25f}},
         [](float x) { return x * std::clamp(x / 6 + 0.5f, 0.0f, 1.0f) * 0.5f + 0.25f; }},
    };
    constexpr int ins = 5, outs = 4, h = 3, w = 7, batch = 2;
    ConvolutionGeometry g;
    g.in_channels = ins;
    g.out_channels = outs;
    // Weights are stored outs x ins, row by row: the weight from input i to output o sits at o *
    // ins + i.
    const auto weights = ramp(ins * outs, 0.7f, 0.0f);
    const auto in = ramp(static_cast<std::size_t>(batch) * ins * h * w, 0.23f, 0.2f);
    // One scale and shift per output channel; the negative scale turns positive sums negative, so
    // both branches of the leaky Relu are reached.
    const std::vector<float> scale{2.0f, -1.0f, 0.5f, 1.0f}, shift{0.1f, 0.0f, -0.3f, 1.0f};
    // An empty bias vector means no bias; the reference then starts each sum at zero.
    for (bool with_bias : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "first step " << static_cast<int>(c.steps[0].kind) << " of "
                                              << c.steps.size() << ", bias " << with_bias);
            const std::vector<float> bias = with_bias ? std::vector<float>{0.5f, -0.25f, 0.0f, 1.5f} : std::vector<float>{};
            KernelConvolution conv(g, weights, bias);
            // The folded scale and shift act after the bias and before the output steps: for
            // output 1 a sum of 1 becomes 1 * -1 + 0 = -1, and Relu with slope 0.1 then gives
            // -0.1.
            conv.fold_affine(scale, shift);
            conv.set_output_steps(c.steps);
            std::vector<float> out(static_cast<std::size_t>(batch) * outs * h * w, std::nanf(""));
            conv.run(in.data(), batch, h, w, out.data());
            for (int b = 0; b < batch; ++b) {
                for (int o = 0; o < outs; ++o) {
                    for (int p = 0; p < h * w; ++p) {
                        float sum = with_bias ? bias[static_cast<std::size_t>(o)] : 0.0f;
                        for (int i = 0; i < ins; ++i) sum += weights[o * ins + i] * in[(b * ins + i) * h * w + p];
                        const float expected = c.apply(sum * scale[o] + shift[o]);
                        ASSERT_NEAR(out[(b * outs + o) * h * w + p], expected, 1e-5f) << b << "," << o << "," << p;
                    }
                }
            }
        }
    }
}

// Dense convolutions of stride 1 that keep the plane's size, run as one
// product per kernel tap on a padded copy, against the sum written out.
TEST(KernelConvolution, DenseSameSizeMatchesTheWrittenOutSum) {
    // Every case has 6 inputs and 5 outputs except the last, which uses 2 and 2 to keep its very
    // wide plane affordable.
    struct Case {
        int h, w, kh, kw, top, left, ins = 6, outs = 5;
    };
    const Case cases[] = {
        {9, 31, 3, 3, 1, 1},  // the detection network's layer
        {1, 1, 3, 3, 1, 1},   // a plane smaller than the kernel: padding only around it
        {4, 7, 3, 5, 1, 2},   // a wide kernel
        {5, 6, 3, 3, 0, 2},   // all padding on one side
        {6, 5, 5, 5, 2, 2},
        {2, 300, 3, 3, 1, 1},  // rows wider than one block of output columns
        {37, 20, 3, 3, 1, 1},  // slices of several rows, the last one short
        // rows wider than a slice takes: a slice of one row each
        {120, 20000, 3, 3, 1, 1, 2, 2},
    };
    constexpr int batch = 2;
    for (const auto& c : cases) {
        const int ins = c.ins, outs = c.outs;
        SCOPED_TRACE(::testing::Message() << c.h << "x" << c.w << " kernel " << c.kh << "x" << c.kw << " padding "
                                          << c.top << "," << c.left);
        ConvolutionGeometry g;
        g.in_channels = ins;
        g.out_channels = outs;
        g.kernel_h = c.kh;
        g.kernel_w = c.kw;
        g.pad_top = c.top;
        // Total padding per axis is kernel size minus one, so at stride 1 the output plane keeps
        // the input's size; kernel height 3 with top 0 puts 2 rows at the bottom.
        g.pad_bottom = c.kh - 1 - c.top;
        g.pad_left = c.left;
        g.pad_right = c.kw - 1 - c.left;
        // The geometry must qualify for the plain-layout path, or the cases would test a different
        // routine.
        ASSERT_TRUE(KernelConvolution::runs_on_plain_layout(g));
        const std::size_t plane = static_cast<std::size_t>(c.h) * c.w, taps = static_cast<std::size_t>(c.kh) * c.kw;
        const auto in = ramp(plane * ins * batch, 0.37f, 0.1f);
        const auto weights = ramp(taps * ins * outs, 1.3f, -0.05f);
        std::vector<float> bias{0.25f, -0.5f, 0.0f, 1.0f, 0.125f};
        // Cuts or extends the five bias values to the output count; the last case keeps only 0.25
        // and -0.5.
        bias.resize(static_cast<std::size_t>(outs));
        // The reference applies scale[0] and shift[0] to every output channel, so a single value
        // must act on all of them.
        const std::vector<float> scale{2.0f}, shift{-0.1f};
        KernelConvolution conv(g, weights, bias);
        conv.fold_affine(scale, shift);
        conv.set_output_steps({{OutputStep::Kind::Relu, 0.0f, 0.0f}});
        std::vector<float> out(plane * outs * batch, std::nanf(""));
        conv.run(in.data(), batch, c.h, c.w, out.data());
        for (int b = 0; b < batch; ++b) {
            for (int o = 0; o < outs; ++o) {
                for (int y = 0; y < c.h; ++y) {
                    for (int x = 0; x < c.w; ++x) {
                        // Double accumulation over up to 6 * 25 products; the float kernel is
                        // allowed 1e-4 of difference.
                        double sum = bias[static_cast<std::size_t>(o)];
                        for (int i = 0; i < ins; ++i) {
                            for (int ky = 0; ky < c.kh; ++ky) {
                                for (int kx = 0; kx < c.kw; ++kx) {
                                    const int sy = y + ky - c.top, sx = x + kx - c.left;
                                    // Taps that fall outside the plane read zero padding and add
                                    // nothing.
                                    if (sy < 0 || sy >= c.h || sx < 0 || sx >= c.w) continue;
                                    // Weights are laid out outs x ins x kernel_h x kernel_w.
                                    sum += double{weights[((o * ins + i) * c.kh + ky) * c.kw + kx]} *
                                           in[((b * ins + i) * c.h + sy) * c.w + sx];
                                }
                            }
                        }
                        const double expected = std::max(0.0, sum * scale[0] + shift[0]);
                        ASSERT_NEAR(out[((b * outs + o) * c.h + y) * c.w + x], expected, 1e-4)
                            << "image " << b << " channel " << o << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// Each case runs `slices` independent products of an m x n matrix by an n x k matrix, stored one
// after another.
TEST(KernelMatrixProduct, ProductsOfEverySize) {
    struct Case {
        std::size_t slices;
        int m, n, k;
    };
    // The last case has n = 0: every output must be written as an empty sum, 0, replacing the NaN.
    for (const auto& c : {Case{1, 1, 1, 1}, Case{1, 100, 15, 100}, Case{3, 100, 100, 16}, Case{2, 3, 7, 33},
                          Case{2, 4, 0, 5}}) {
        SCOPED_TRACE(::testing::Message() << c.slices << " of " << c.m << "x" << c.n << " by " << c.n << "x" << c.k);
        const std::size_t sa = static_cast<std::size_t>(c.m) * c.n, sb = static_cast<std::size_t>(c.n) * c.k,
                          so = static_cast<std::size_t>(c.m) * c.k;
        const auto a = ramp(sa * c.slices, 0.11f, -0.2f);
        // b is drawn three values longer and its first three are dropped, so it does not repeat
        // the opening values of a, which uses the same step and offset.
        auto b = ramp(sb * c.slices + 3, 0.11f, -0.2f);
        b.erase(b.begin(), b.begin() + 3);
        std::vector<float> out(so * c.slices, std::nanf(""));
        KernelMatrixProduct product;
        // Slice s reads a at s * m * n and b at s * n * k, and writes out at s * m * k.
        product.run(a.data(), b.data(), out.data(), c.slices, c.m, c.n, c.k);
        for (std::size_t s = 0; s < c.slices; ++s) {
            for (int i = 0; i < c.m; ++i) {
                for (int j = 0; j < c.k; ++j) {
                    double sum = 0;
                    for (int p = 0; p < c.n; ++p) sum += double{a[s * sa + i * c.n + p]} * b[s * sb + p * c.k + j];
                    ASSERT_NEAR(out[s * so + static_cast<std::size_t>(i) * c.k + j], sum, 1e-4) << s << ":" << i << "," << j;
                }
            }
        }
    }
}

}  // namespace
}  // namespace inkscan
