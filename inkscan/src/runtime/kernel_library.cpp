#include "runtime/kernel_library.hpp"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

#include <oneapi/dnnl/dnnl.hpp>

#include "inkscan/worker_pool.hpp"
#include "runtime/channel_affine.hpp"
#include "runtime/shared_weights.hpp"

namespace inkscan {

namespace {

using dnnl::memory;
using tag = dnnl::memory::format_tag;
using dt = dnnl::memory::data_type;

const dnnl::engine& cpu_engine() {
    static const dnnl::engine engine(dnnl::engine::kind::cpu, 0);
    return engine;
}

// One stream per thread that runs kernels: recognition workers never share one.
dnnl::stream& thread_stream() {
    thread_local dnnl::stream stream(cpu_engine());
    return stream;
}

dnnl::algorithm eltwise_algorithm(OutputStep::Kind kind) {
    switch (kind) {
        case OutputStep::Kind::Relu: return dnnl::algorithm::eltwise_relu;
        case OutputStep::Kind::Clip: return dnnl::algorithm::eltwise_clip;
        case OutputStep::Kind::HardSwish: return dnnl::algorithm::eltwise_hardswish;
        case OutputStep::Kind::Logistic: return dnnl::algorithm::eltwise_logistic;
        case OutputStep::Kind::Tanh: return dnnl::algorithm::eltwise_tanh;
        case OutputStep::Kind::Linear: return dnnl::algorithm::eltwise_linear;
    }
    return dnnl::algorithm::eltwise_linear;
}

// The few most recent shapes of one operation keep their primitives: a
// network run sees one shape per layer, recognition a handful per screen.
template <class Key, class Value>
class RecentShapes {
public:
    static constexpr std::size_t capacity = 6;

    Value* find(const Key& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.splice(entries_.begin(), entries_, it);
                return &entries_.front().second;
            }
        }
        return nullptr;
    }
    Value& add(const Key& key, Value value) {
        entries_.emplace_front(key, std::move(value));
        if (entries_.size() > capacity) entries_.pop_back();
        return entries_.front().second;
    }
    void clear() { entries_.clear(); }

private:
    std::list<std::pair<Key, Value>> entries_;
};

struct ShapeKey {
    int batch, in_h, in_w;
    bool operator==(const ShapeKey&) const = default;
};

// Each library call runs on the thread that makes it: the runtime's pool
// shares the work out, and a second pool of the library's own would only
// compete with it for the processors (its idle threads spin).
void library_on_calling_thread() {
    thread_local const bool one_thread = [] {
        omp_set_num_threads(1);
        return true;
    }();
    (void)one_thread;
}

// out (m x k, row stride ldc) = a (m x n) * b (n x k, row stride ldb),
// all row-major. The library's
// general matrix product keeps no state per shape: its kernels are
// generated once for the processor and serve every size, so shapes that
// change with every batch cost nothing to set up.
// With `accumulate`, the product is added to what `out` holds.
void multiply(const float* a, const float* b, float* out, std::size_t m, std::size_t n, std::size_t k,
              std::size_t ldb, std::size_t ldc, bool accumulate = false) {
    library_on_calling_thread();
    const auto d = [](std::size_t v) { return static_cast<dnnl_dim_t>(v); };
    dnnl::sgemm('N', 'N', d(m), d(k), d(n), 1.0f, a, d(n), b, d(ldb), accumulate ? 1.0f : 0.0f, out, d(ldc));
}

// How many output columns one thread's block of a product takes: few
// enough for the block (`outs` rows of them) to stay in cache while its
// bias and output steps follow, many enough to share `total` columns out
// among the threads, and no more than `limit`.
std::size_t block_columns(std::size_t outs, std::size_t total, std::size_t limit) {
    const std::size_t threads = engine_threads();
    std::size_t cols = std::max<std::size_t>(256, (std::size_t{1} << 16) / outs);
    cols = std::min(cols, std::max<std::size_t>(64, (total + threads - 1) / threads));
    return std::min(cols, limit);
}

bool is_pointwise(const ConvolutionGeometry& g) {
    return g.groups == 1 && g.kernel_h == 1 && g.kernel_w == 1 && g.stride_h == 1 && g.stride_w == 1 &&
           g.pad_top == 0 && g.pad_left == 0 && g.pad_bottom == 0 && g.pad_right == 0;
}

// Row kernels (1 x k) meet the recognition network's planes one row high,
// where a product per tap and image has too few columns to pay (50 ms on
// the runtime's path against 80 ms here for a screen's batches); they stay
// the runtime's.
bool is_shifted_product(const ConvolutionGeometry& g) {
    return g.groups == 1 && g.kernel_h > 1 && g.kernel_w > 1 && g.stride_h == 1 && g.stride_w == 1 &&
           g.dilation_h == 1 && g.dilation_w == 1 && g.pad_top + g.pad_bottom == g.kernel_h - 1 &&
           g.pad_left + g.pad_right == g.kernel_w - 1;
}

}  // namespace

bool KernelConvolution::runs_on_plain_layout(const ConvolutionGeometry& g) {
    return g.valid() && (is_pointwise(g) || is_shifted_product(g));
}

int ConvolutionGeometry::output_h(int in_h) const {
    return (in_h + pad_top + pad_bottom - dilation_h * (kernel_h - 1) - 1) / stride_h + 1;
}

int ConvolutionGeometry::output_w(int in_w) const {
    return (in_w + pad_left + pad_right - dilation_w * (kernel_w - 1) - 1) / stride_w + 1;
}

bool ConvolutionGeometry::valid() const {
    return in_channels >= 1 && out_channels >= 1 && groups >= 1 && in_channels % groups == 0 &&
           out_channels % groups == 0 && kernel_h >= 1 && kernel_w >= 1 && stride_h >= 1 && stride_w >= 1 &&
           dilation_h >= 1 && dilation_w >= 1 && pad_top >= 0 && pad_left >= 0 && pad_bottom >= 0 &&
           pad_right >= 0 && pad_top < kernel_h * dilation_h && pad_bottom < kernel_h * dilation_h &&
           pad_left < kernel_w * dilation_w && pad_right < kernel_w * dilation_w;
}

struct KernelConvolution::Impl {
    ConvolutionGeometry g;
    // The model's weights, read in place, until a fold needs a copy of
    // its own: every model instance would otherwise hold them twice.
    std::span<const float> model_weights;
    std::shared_ptr<const std::vector<float>> folded_weights;  // shared by instances that fold alike
    std::vector<float> bias;

    const float* weights() const { return folded_weights ? folded_weights->data() : model_weights.data(); }
    std::vector<OutputStep> steps;

    // The weights of each kernel tap as one [out, in] matrix, for the
    // shifted products; made on first use after the weights last changed.
    std::vector<float> tap_weights;

    // The weights in the layout a primitive asked for; primitives for
    // different shapes mostly ask for the same one.
    std::vector<std::pair<memory::desc, memory>> laid_out_weights;

    struct Prepared {
        dnnl::primitive primitive;
        memory::desc src, dst, wanted_src, wanted_dst;
        memory weights;
    };
    RecentShapes<ShapeKey, Prepared> prepared;

    memory::desc user_weights_desc() const {
        const int g_count = g.groups;
        const memory::dim o = g.out_channels / g_count, i = g.in_channels / g_count;
        if (g_count == 1) return {{g.out_channels, g.in_channels, g.kernel_h, g.kernel_w}, dt::f32, tag::oihw};
        return {{g_count, o, i, g.kernel_h, g.kernel_w}, dt::f32, tag::goihw};
    }
    memory::desc any_weights_desc() const {
        const memory::desc user = user_weights_desc();
        return {user.dims(), dt::f32, tag::any};
    }

    memory weights_for(const memory::desc& wanted) {
        for (auto& [desc, mem] : laid_out_weights) {
            if (desc == wanted) return mem;
        }
        auto& stream = thread_stream();
        // The library only reads them; the cast lets it wrap the buffer.
        memory user(user_weights_desc(), cpu_engine(), const_cast<float*>(weights()));
        memory laid(wanted, cpu_engine());
        dnnl::reorder(user, laid).execute(stream, user, laid);
        stream.wait();
        laid_out_weights.emplace_back(wanted, laid);
        return laid;
    }

    // A 1 x 1 convolution over whole planes is one matrix product per image,
    // weights [out, in] times the image [in, h * w], on the runtime's own
    // layout without reordering.
    bool is_pointwise() const { return inkscan::is_pointwise(g); }

    // The product is cut into column blocks small enough for the output
    // block to stay in cache while its bias goes in first and its output
    // steps follow, and many enough to share out among the threads; each
    // block runs on one thread.
    void run_pointwise(const float* src, int batch, std::size_t plane, float* dst) const {
        const auto outs = static_cast<std::size_t>(g.out_channels), ins = static_cast<std::size_t>(g.in_channels);
        const std::size_t cols = block_columns(outs, static_cast<std::size_t>(batch) * plane, plane);
        const std::size_t per_image = (plane + cols - 1) / cols;
        const std::size_t blocks = per_image * static_cast<std::size_t>(batch);
        parallel_for_each(blocks, [&](std::size_t i) {
            const std::size_t image = i / per_image;
            const std::size_t first = i % per_image * cols;
            const std::size_t n = std::min(cols, plane - first);
            const float* x = src + image * ins * plane + first;
            float* y = dst + image * outs * plane + first;
            multiply(weights(), x, y, outs, ins, n, plane, plane);
            if (bias.empty() && steps.empty()) return;
            for (std::size_t o = 0; o < outs; ++o) {
                finish_outputs(steps, bias.empty() ? 0.0f : bias[o], y + o * plane, n);
            }
        });
    }

    // A dense 2-D convolution of stride 1 whose padding keeps the plane's
    // size (the detection network's 3 x 3 layers, 96 channels in) is a sum of
    // one matrix product per kernel tap, weights [out, in] times the input
    // shifted by that tap. On a copy of the input padded all round, a tap's
    // shift is only an offset into it, so no column matrix is built; the
    // outputs are worked out on the padded row width, and the extra columns
    // of each row are dropped. The library's direct convolution needs its
    // blocked layout instead, and reordering the large planes costs more
    // than it saves.
    bool is_shifted_product() const { return inkscan::is_shifted_product(g); }

    const std::vector<float>& taps() {
        if (!tap_weights.empty()) return tap_weights;
        const auto outs = static_cast<std::size_t>(g.out_channels), ins = static_cast<std::size_t>(g.in_channels);
        const auto count = static_cast<std::size_t>(g.kernel_h) * static_cast<std::size_t>(g.kernel_w);
        const float* w = weights();
        tap_weights.resize(count * outs * ins);
        for (std::size_t o = 0; o < outs; ++o) {
            for (std::size_t i = 0; i < ins; ++i) {
                for (std::size_t t = 0; t < count; ++t) tap_weights[(t * outs + o) * ins + i] = w[(o * ins + i) * count + t];
            }
        }
        return tap_weights;
    }

    // The output rows are cut into slices of a few rows, each one task, so
    // that the whole layer is one loop the threads share out as they come
    // free. A task copies the input rows its slice reads into a padded
    // buffer of its own (the slice's rows and the kernel's extra rows, a
    // few hundred kilobytes) and sums the taps' products over it.
    static constexpr std::size_t slice_columns = 1024;  // outputs on the padded row width, about

    void run_shifted(const float* src, int batch, int in_h, int in_w, float* dst) {
        const auto outs = static_cast<std::size_t>(g.out_channels), ins = static_cast<std::size_t>(g.in_channels);
        const auto kh = static_cast<std::size_t>(g.kernel_h), kw = static_cast<std::size_t>(g.kernel_w);
        const auto h = static_cast<std::size_t>(in_h), w = static_cast<std::size_t>(in_w);
        const auto top = static_cast<std::size_t>(g.pad_top), left = static_cast<std::size_t>(g.pad_left);
        const std::size_t row = w + kw - 1, plane = h * w;
        const auto images = static_cast<std::size_t>(batch);
        // Enough slices for several a thread, so that none waits long on the last.
        const std::size_t few_per_thread = (images * h + 4 * engine_threads() - 1) / (4 * engine_threads());
        const std::size_t rows = std::clamp<std::size_t>(slice_columns / row, 1, std::max<std::size_t>(few_per_thread, 1));
        const std::size_t slices = (h + rows - 1) / rows;
        const std::vector<float>& tap = taps();

        parallel_for_each(images * slices, [&](std::size_t task) {
            const std::size_t image = task / slices, first_row = task % slices * rows;
            const std::size_t count = std::min(rows, h - first_row);
            const std::size_t window = count + kh - 1, window_plane = window * row;
            const float* x = src + image * ins * plane;
            float* y = dst + image * outs * plane;
            // Padded row j of each channel holds input row first_row + j - top, or zeros.
            // The last tap's extra columns of the window's last row read past
            // its padded planes by kw - 1 values; they only ever land in
            // dropped columns.
            thread_local std::vector<float> padded, sums;
            padded.resize(ins * window_plane + kw - 1);
            std::fill(padded.end() - static_cast<std::ptrdiff_t>(kw - 1), padded.end(), 0.0f);
            for (std::size_t c = 0; c < ins; ++c) {
                for (std::size_t j = 0; j < window; ++j) {
                    float* to = padded.data() + c * window_plane + j * row;
                    if (first_row + j < top || first_row + j - top >= h) {
                        std::fill(to, to + row, 0.0f);
                        continue;
                    }
                    const float* from = x + c * plane + (first_row + j - top) * w;
                    std::fill(to, to + left, 0.0f);
                    std::copy(from, from + w, to + left);
                    std::fill(to + left + w, to + row, 0.0f);
                }
            }
            const std::size_t columns = count * row;
            sums.resize(outs * columns);
            for (std::size_t t = 0; t < kh * kw; ++t) {
                const std::size_t shift = t / kw * row + t % kw;
                multiply(tap.data() + t * outs * ins, padded.data() + shift, sums.data(), outs, ins, columns,
                         window_plane, columns, t > 0);
            }
            // The first w outputs of each padded row are the slice's outputs.
            for (std::size_t o = 0; o < outs; ++o) {
                for (std::size_t r = 0; r < count; ++r) {
                    float* out = y + o * plane + (first_row + r) * w;
                    const float* sum = sums.data() + o * columns + r * row;
                    std::copy(sum, sum + w, out);
                    if (!bias.empty() || !steps.empty()) finish_outputs(steps, bias.empty() ? 0.0f : bias[o], out, w);
                }
            }
        });
    }

    dnnl::primitive_attr output_attr() const {
        dnnl::post_ops ops;
        for (const auto& step : steps) ops.append_eltwise(1.0f, eltwise_algorithm(step.kind), step.alpha, step.beta);
        dnnl::primitive_attr attr;
        attr.set_post_ops(ops);
        return attr;
    }

    Prepared prepare(const ShapeKey& key) {
        const int out_h = g.output_h(key.in_h), out_w = g.output_w(key.in_w);
        const memory::desc src({key.batch, g.in_channels, key.in_h, key.in_w}, dt::f32, tag::nchw);
        const memory::desc dst({key.batch, g.out_channels, out_h, out_w}, dt::f32, tag::nchw);
        const memory::desc bias_desc =
            bias.empty() ? memory::desc() : memory::desc({g.out_channels}, dt::f32, tag::x);
        const memory::dims strides{g.stride_h, g.stride_w};
        const memory::dims dilates{g.dilation_h - 1, g.dilation_w - 1};
        const memory::dims pad_l{g.pad_top, g.pad_left}, pad_r{g.pad_bottom, g.pad_right};

        const dnnl::primitive_attr attr = output_attr();
        // On the runtime's plain layout the library falls back to slow
        // general code; its own blocked layout, reordered to and fro, is
        // several times faster.
        const memory::desc src_q(src.dims(), dt::f32, tag::any), dst_q(dst.dims(), dt::f32, tag::any);

        Prepared p;
        dnnl::convolution_forward::desc desc(dnnl::prop_kind::forward_inference, dnnl::algorithm::convolution_direct,
                                             src_q, any_weights_desc(), bias_desc, dst_q, strides, dilates, pad_l, pad_r);
        dnnl::convolution_forward::primitive_desc pd(desc, attr, cpu_engine());
        p.primitive = dnnl::convolution_forward(pd);
        p.weights = weights_for(pd.weights_desc());
        p.wanted_src = pd.src_desc();
        p.wanted_dst = pd.dst_desc();
        p.src = src;
        p.dst = dst;
        return p;
    }

    void forget_prepared() {
        prepared.clear();
        laid_out_weights.clear();
        tap_weights.clear();
    }
};

KernelConvolution::KernelConvolution(const ConvolutionGeometry& geometry, std::span<const float> weights,
                                     std::vector<float> bias)
    : impl_(std::make_unique<Impl>()) {
    impl_->g = geometry;
    impl_->model_weights = weights;
    impl_->bias = std::move(bias);
}
KernelConvolution::KernelConvolution(KernelConvolution&&) noexcept = default;
KernelConvolution& KernelConvolution::operator=(KernelConvolution&&) noexcept = default;
KernelConvolution::~KernelConvolution() = default;

const ConvolutionGeometry& KernelConvolution::geometry() const { return impl_->g; }

void KernelConvolution::fold_affine(std::span<const float> scale, std::span<const float> shift) {
    auto& m = *impl_;
    const auto outs = static_cast<std::size_t>(m.g.out_channels);
    if (m.bias.empty()) m.bias.assign(outs, 0.0f);
    // [out, in / groups, kh, kw]: each output channel's weights lie together.
    const std::size_t len = static_cast<std::size_t>(m.g.kernel_h) * m.g.kernel_w * (m.g.in_channels / m.g.groups);
    if (scale.empty()) {
        fold_channel_affine(scale, shift, len, nullptr, m.bias);
    } else {
        std::vector<float> folded = m.folded_weights ? *m.folded_weights
                                                     : std::vector<float>(m.model_weights.begin(), m.model_weights.end());
        fold_channel_affine(scale, shift, len, folded.data(), m.bias);
        m.folded_weights = shared_values(std::move(folded));
    }
    m.forget_prepared();
}

void KernelConvolution::set_output_steps(std::vector<OutputStep> steps) {
    // Successive linear steps are one (a2 (a1 x + b1) + b2), which saves
    // the library a pass.
    std::vector<OutputStep> merged;
    for (const auto& step : steps) {
        if (step.kind == OutputStep::Kind::Linear && !merged.empty() && merged.back().kind == OutputStep::Kind::Linear) {
            auto& last = merged.back();
            last.beta = step.alpha * last.beta + step.beta;
            last.alpha *= step.alpha;
        } else {
            merged.push_back(step);
        }
    }
    impl_->steps = std::move(merged);
    impl_->forget_prepared();
}

void KernelConvolution::run(const float* src, int batch, int in_h, int in_w, float* dst) {
    auto& m = *impl_;
    if (batch <= 0 || in_h <= 0 || in_w <= 0) return;
    library_on_calling_thread();
    if (m.is_pointwise()) {
        m.run_pointwise(src, batch, static_cast<std::size_t>(in_h) * static_cast<std::size_t>(in_w), dst);
        return;
    }
    if (m.is_shifted_product()) {
        m.run_shifted(src, batch, in_h, in_w, dst);
        return;
    }
    const ShapeKey key{batch, in_h, in_w};
    Impl::Prepared* p = m.prepared.find(key);
    if (p == nullptr) p = &m.prepared.add(key, m.prepare(key));
    auto& stream = thread_stream();
    const auto& engine = cpu_engine();
    // The library only reads the source; the cast lets it wrap the buffer.
    memory src_mem(p->src, engine, const_cast<float*>(src));
    memory dst_mem(p->dst, engine, dst);
    memory run_src = src_mem, run_dst = dst_mem;
    if (p->wanted_src != p->src) {
        run_src = memory(p->wanted_src, engine);
        dnnl::reorder(src_mem, run_src).execute(stream, src_mem, run_src);
    }
    if (p->wanted_dst != p->dst) run_dst = memory(p->wanted_dst, engine);
    std::unordered_map<int, memory> args{{DNNL_ARG_SRC, run_src}, {DNNL_ARG_WEIGHTS, p->weights}, {DNNL_ARG_DST, run_dst}};
    if (!m.bias.empty()) {
        args.emplace(DNNL_ARG_BIAS, memory({{m.g.out_channels}, dt::f32, tag::x}, engine, m.bias.data()));
    }
    p->primitive.execute(stream, args);
    if (p->wanted_dst != p->dst) dnnl::reorder(run_dst, dst_mem).execute(stream, run_dst, dst_mem);
    stream.wait();
}

void KernelMatrixProduct::run_block(const float* a, const float* b, float* out, std::size_t m, std::size_t n,
                                    std::size_t k, std::size_t ldb, std::size_t ldc) {
    if (m == 0 || k == 0) return;
    if (n == 0) {  // a sum of no terms
        for (std::size_t r = 0; r < m; ++r) std::fill(out + r * ldc, out + r * ldc + k, 0.0f);
        return;
    }
    multiply(a, b, out, m, n, k, ldb, ldc);
}

void KernelMatrixProduct::run(const float* a, const float* b, float* out, std::size_t slices, int m, int n,
                              int k) const {
    if (slices == 0 || m <= 0 || k <= 0) return;
    const auto mm = static_cast<std::size_t>(m), nn = static_cast<std::size_t>(std::max(n, 0)),
               kk = static_cast<std::size_t>(k);
    // The attention's slices are small: one thread each.
    parallel_for_each(slices, [&](std::size_t i) {
        run_block(a + i * mm * nn, b + i * nn * kk, out + i * mm * kk, mm, nn, kk, kk, kk);
    });
}


}  // namespace inkscan
