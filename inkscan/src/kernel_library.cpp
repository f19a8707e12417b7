/*
 * Runs convolutions and batched matrix products on the CPU through oneDNN, keeping the primitives
 * built for the few most recent input shapes of each operation. A KernelConvolution holds its
 * geometry, weights, bias and output steps. Its run looks up the input shape, prepares a primitive
 * on a miss, reorders the source into the layout that primitive wants, executes on the calling
 * thread's stream and waits before returning. A 1 x 1 convolution over whole planes becomes a
 * matrix product followed by a separate bias-and-steps pass. fold_affine and set_output_steps
 * change what a primitive computes, so both drop every prepared primitive and reordered weight
 * copy.
 */
#include "kernel_library.hpp"

#include <omp.h>

#include <algorithm>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

#include <oneapi/dnnl/dnnl.hpp>

namespace inkscan {

namespace {

using dnnl::memory;
using tag = dnnl::memory::format_tag;
using dt = dnnl::memory::data_type;

// Every primitive and memory here is made on this one engine; the function-local static is built
// once, on first use, even when first calls happen concurrently.
const dnnl::engine& cpu_engine() {
    static const dnnl::engine engine(dnnl::engine::kind::cpu, 0);
    return engine;
}

// One stream per thread that runs kernels: recognition workers never share one.
dnnl::stream& thread_stream() {
    thread_local dnnl::stream stream(cpu_engine());
    return stream;
}

// Maps an output step to the oneDNN elementwise algorithm of the same kind; output_attr passes the
// step's alpha and beta through unchanged.
dnnl::algorithm eltwise_algorithm(OutputStep::Kind kind) {
    switch (kind) {
        case OutputStep::Kind::Relu: return dnnl::algorithm::eltwise_relu;
        case OutputStep::Kind::Clip: return dnnl::algorithm::eltwise_clip;
        case OutputStep::Kind::HardSwish: return dnnl::algorithm::eltwise_hardswish;
        case OutputStep::Kind::Logistic: return dnnl::algorithm::eltwise_logistic;
        case OutputStep::Kind::Tanh: return dnnl::algorithm::eltwise_tanh;
        case OutputStep::Kind::Linear: return dnnl::algorithm::eltwise_linear;
    }
    // Reached only for a value outside the listed kinds, which then acts as a linear step.
    return dnnl::algorithm::eltwise_linear;
}

// The few most recent shapes of one operation keep their primitives: a
// network run sees one shape per layer, recognition a handful per screen.
template <class Key, class Value>
class RecentShapes {
public:
    // Adding a seventh entry evicts the one found or added least recently.
    static constexpr std::size_t capacity = 6;

    // A linear search is enough for six entries; a hit is spliced to the front, so the back, which
    // add evicts, is always the entry unused longest.
    Value* find(const Key& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.splice(entries_.begin(), entries_, it);
                return &entries_.front().second;
            }
        }
        return nullptr;
    }
    // Callers add only after find has missed, so keys stay unique; list nodes never move, so the
    // returned reference stays valid until that entry is evicted or cleared.
    Value& add(const Key& key, Value value) {
        entries_.emplace_front(key, std::move(value));
        if (entries_.size() > capacity) entries_.pop_back();
        return entries_.front().second;
    }
    void clear() { entries_.clear(); }

private:
    std::list<std::pair<Key, Value>> entries_;
};

// A prepared primitive depends only on batch and input size; geometry, weights, bias and steps
// stay fixed until forget_prepared.
struct ShapeKey {
    int batch, in_h, in_w;
    bool operator==(const ShapeKey&) const = default;
};

}  // namespace

// Output size with dilation: in_h 32, pads 1 and 1, kernel 3, dilation 1 and stride 2 give (32 + 2
// - 2 - 1) / 2 + 1 = 16.
int ConvolutionGeometry::output_h(int in_h) const {
    return (in_h + pad_top + pad_bottom - dilation_h * (kernel_h - 1) - 1) / stride_h + 1;
}

int ConvolutionGeometry::output_w(int in_w) const {
    return (in_w + pad_left + pad_right - dilation_w * (kernel_w - 1) - 1) / stride_w + 1;
}

// Besides positive sizes and channel counts divisible by the group count, each pad must be smaller
// than the dilated kernel extent of its axis.
bool ConvolutionGeometry::valid() const {
    return in_channels >= 1 && out_channels >= 1 && groups >= 1 && in_channels % groups == 0 &&
           out_channels % groups == 0 && kernel_h >= 1 && kernel_w >= 1 && stride_h >= 1 && stride_w >= 1 &&
           dilation_h >= 1 && dilation_w >= 1 && pad_top >= 0 && pad_left >= 0 && pad_bottom >= 0 &&
           pad_right >= 0 && pad_top < kernel_h * dilation_h && pad_bottom < kernel_h * dilation_h &&
           pad_left < kernel_w * dilation_w && pad_right < kernel_w * dilation_w;
}

// g, weights, bias and steps are the convolution's own data; laid_out_weights and prepared are
// caches derived from them and are emptied together by forget_prepared.
struct KernelConvolution::Impl {
    ConvolutionGeometry g;
    std::vector<float> weights, bias;
    std::vector<OutputStep> steps;

    // The weights in the layout a primitive asked for; primitives for
    // different shapes mostly ask for the same one.
    std::vector<std::pair<memory::desc, memory>> laid_out_weights;

    // src and dst describe the caller's plain buffers, wanted_src and wanted_dst what the
    // primitive runs on; run reorders only where a pair differs.
    struct Prepared {
        dnnl::primitive primitive;
        memory::desc src, dst, wanted_src, wanted_dst;
        memory weights;
        bool product = false;  // a matrix product: weights [out, in] times each image [in, h * w]
        memory::desc bias;
        std::optional<dnnl::binary> epilogue;  // of a product: bias and output steps
    };
    RecentShapes<ShapeKey, Prepared> prepared;

    // The stored weights as oneDNN sees them: plain oihw, or goihw with the group split out, e.g.
    // 2 groups, 32 outputs and 16 inputs give 2 x 16 x 8 x kh x kw.
    memory::desc user_weights_desc() const {
        const int g_count = g.groups;
        const memory::dim o = g.out_channels / g_count, i = g.in_channels / g_count;
        if (g_count == 1) return {{g.out_channels, g.in_channels, g.kernel_h, g.kernel_w}, dt::f32, tag::oihw};
        return {{g_count, o, i, g.kernel_h, g.kernel_w}, dt::f32, tag::goihw};
    }
    // Same dims with layout any, so the convolution primitive picks the weight layout it prefers.
    memory::desc any_weights_desc() const {
        const memory::desc user = user_weights_desc();
        return {user.dims(), dt::f32, tag::any};
    }

    // Reordered copies are kept per requested layout and shared by all shapes; on a miss the plain
    // weights are reordered once, and the wait makes the copy complete before any primitive reads
    // it.
    memory weights_for(const memory::desc& wanted) {
        for (auto& [desc, mem] : laid_out_weights) {
            if (desc == wanted) return mem;
        }
        auto& stream = thread_stream();
        memory user(user_weights_desc(), cpu_engine(), weights.data());
        memory laid(wanted, cpu_engine());
        dnnl::reorder(user, laid).execute(stream, user, laid);
        stream.wait();
        laid_out_weights.emplace_back(wanted, laid);
        return laid;
    }

    // A 1 x 1 convolution over whole planes is one matrix product per image,
    // which the library runs on the runtime's own layout without reordering.
    bool is_pointwise() const {
        return g.groups == 1 && g.kernel_h == 1 && g.kernel_w == 1 && g.stride_h == 1 &&
               g.stride_w == 1 && g.pad_top == 0 && g.pad_left == 0 && g.pad_bottom == 0 && g.pad_right == 0;
    }

    // Each output step becomes an elementwise post-op, in order and with scale 1, so the primitive
    // applies them as it writes its output.
    dnnl::primitive_attr output_attr() const {
        dnnl::post_ops ops;
        for (const auto& step : steps) ops.append_eltwise(1.0f, eltwise_algorithm(step.kind), step.alpha, step.beta);
        dnnl::primitive_attr attr;
        attr.set_post_ops(ops);
        return attr;
    }

    // The library's fast matrix product takes a bias per column only, and
    // the bias here is one per row (output channel): bias and output steps
    // follow in one pass of their own, while the product is still in cache.
    Prepared prepare_product(const ShapeKey& key) {
        // Each image's plane is flattened into h * w columns; the weights are one [out, in] matrix
        // whose batch dimension of 1 is broadcast over every image.
        const memory::dim plane = static_cast<memory::dim>(key.in_h) * key.in_w;
        Prepared p;
        p.product = true;
        const memory::desc a({1, g.out_channels, g.in_channels}, dt::f32, tag::abc);
        p.src = memory::desc({key.batch, g.in_channels, plane}, dt::f32, tag::abc);
        p.dst = memory::desc({key.batch, g.out_channels, plane}, dt::f32, tag::abc);
        // The product runs on the caller's layout, so run never reorders for it.
        p.wanted_src = p.src;
        p.wanted_dst = p.dst;
        p.primitive = dnnl::matmul(dnnl::matmul::primitive_desc(dnnl::matmul::desc(a, p.src, p.dst), cpu_engine()));
        p.weights = memory(a, cpu_engine(), weights.data());
        // Without bias and steps there is no epilogue; with steps but no bias a zero bias is
        // stored, so the add still runs and carries the post-ops.
        if (!bias.empty() || !steps.empty()) {
            if (bias.empty()) bias.assign(static_cast<std::size_t>(g.out_channels), 0.0f);
            // Shape [1, out, 1] broadcasts one value per output channel over every image and every
            // column.
            p.bias = memory::desc({1, g.out_channels, 1}, dt::f32, tag::abc);
            dnnl::binary::desc add(dnnl::algorithm::binary_add, p.dst, p.bias, p.dst);
            p.epilogue = dnnl::binary(dnnl::binary::primitive_desc(add, output_attr(), cpu_engine()));
        }
        return p;
    }

    // Other convolutions ask for any source and destination layout while keeping the plain
    // descriptors, so run reorders in and out whenever the primitive picks a blocked layout.
    Prepared prepare(const ShapeKey& key) {
        if (is_pointwise()) return prepare_product(key);
        const int out_h = g.output_h(key.in_h), out_w = g.output_w(key.in_w);
        const memory::desc src({key.batch, g.in_channels, key.in_h, key.in_w}, dt::f32, tag::nchw);
        const memory::desc dst({key.batch, g.out_channels, out_h, out_w}, dt::f32, tag::nchw);
        const memory::desc bias_desc =
            bias.empty() ? memory::desc() : memory::desc({g.out_channels}, dt::f32, tag::x);
        const memory::dims strides{g.stride_h, g.stride_w};
        // oneDNN counts dilation from zero, so a dense geometry dilation of 1 becomes 0.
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
        // Weights in the layout this primitive chose, usually a copy already made for another
        // shape.
        p.weights = weights_for(pd.weights_desc());
        p.wanted_src = pd.src_desc();
        p.wanted_dst = pd.dst_desc();
        p.src = src;
        p.dst = dst;
        return p;
    }

    // Called after anything that changes weights, bias or steps, since every prepared primitive
    // and weight copy was derived from the old values.
    void forget_prepared() {
        prepared.clear();
        laid_out_weights.clear();
    }
};

KernelConvolution::KernelConvolution(const ConvolutionGeometry& geometry, std::vector<float> weights,
                                     std::vector<float> bias)
    : impl_(std::make_unique<Impl>()) {
    impl_->g = geometry;
    impl_->weights = std::move(weights);
    impl_->bias = std::move(bias);
}
KernelConvolution::KernelConvolution(KernelConvolution&&) noexcept = default;
KernelConvolution& KernelConvolution::operator=(KernelConvolution&&) noexcept = default;
KernelConvolution::~KernelConvolution() = default;

const ConvolutionGeometry& KernelConvolution::geometry() const { return impl_->g; }

// Folds a per-channel y = x * scale + shift that follows the convolution into it: each output
// channel's weights are multiplied by its scale and its bias becomes bias * scale + shift, so bias
// 2, scale 3, shift 1 give 7. Each span may be empty (scale 1, shift 0), hold one value for all
// channels, or hold one value per channel.
void KernelConvolution::fold_affine(std::span<const float> scale, std::span<const float> shift) {
    auto& m = *impl_;
    const int outs = m.g.out_channels;
    auto at = [](std::span<const float> v, int c, float fallback) {
        if (v.empty()) return fallback;
        return v.size() == 1 ? v[0] : v[static_cast<std::size_t>(c)];
    };
    // A missing bias starts at zero so that a shift alone still takes effect.
    if (m.bias.empty()) m.bias.assign(static_cast<std::size_t>(outs), 0.0f);
    // [out, in / groups, kh, kw]: each output channel's weights lie together.
    const std::size_t len = static_cast<std::size_t>(m.g.kernel_h) * m.g.kernel_w * (m.g.in_channels / m.g.groups);
    for (int c = 0; c < outs; ++c) {
        const float s = at(scale, c, 1.0f);
        m.bias[static_cast<std::size_t>(c)] = m.bias[static_cast<std::size_t>(c)] * s + at(shift, c, 0.0f);
        float* w = m.weights.data() + static_cast<std::size_t>(c) * len;
        for (std::size_t i = 0; i < len; ++i) w[i] *= s;
    }
    m.forget_prepared();
}

void KernelConvolution::set_output_steps(std::vector<OutputStep> steps) {
    // Successive linear steps are one (a2 (a1 x + b1) + b2), which saves
    // the library a pass.
    std::vector<OutputStep> merged;
    for (const auto& step : steps) {
        // Consecutive linear steps merge: alpha 2, beta 1 followed by alpha 3, beta 4 give 3(2x +
        // 1) + 4, that is alpha 6 and beta 7.
        if (step.kind == OutputStep::Kind::Linear && !merged.empty() && merged.back().kind == OutputStep::Kind::Linear) {
            auto& last = merged.back();
            // Beta is updated before alpha because it needs the old beta scaled by the second
            // step's alpha.
            last.beta = step.alpha * last.beta + step.beta;
            last.alpha *= step.alpha;
        } else {
            merged.push_back(step);
        }
    }
    impl_->steps = std::move(merged);
    impl_->forget_prepared();
}

// src holds batch x in_channels x in_h x in_w floats in nchw and dst receives batch x out_channels
// x out_h x out_w; the call returns only once dst is written.
void KernelConvolution::run(const float* src, int batch, int in_h, int in_w, float* dst) {
    auto& m = *impl_;
    const ShapeKey key{batch, in_h, in_w};
    Impl::Prepared* p = m.prepared.find(key);
    if (p == nullptr) p = &m.prepared.add(key, m.prepare(key));
    auto& stream = thread_stream();
    const auto& engine = cpu_engine();
    // The library only reads the source; the cast lets it wrap the buffer.
    memory src_mem(p->src, engine, const_cast<float*>(src));
    memory dst_mem(p->dst, engine, dst);
    memory run_src = src_mem, run_dst = dst_mem;
    // A blocked source layout needs a temporary filled by reorder; a blocked destination temporary
    // is copied back after execution.
    if (p->wanted_src != p->src) {
        run_src = memory(p->wanted_src, engine);
        dnnl::reorder(src_mem, run_src).execute(stream, src_mem, run_src);
    }
    if (p->wanted_dst != p->dst) run_dst = memory(p->wanted_dst, engine);
    std::unordered_map<int, memory> args;
    if (p->product) {
        // The constant weights are the left factor, the image the right one.
        p->primitive.execute(stream, {{DNNL_ARG_SRC, p->weights}, {DNNL_ARG_WEIGHTS, run_src}, {DNNL_ARG_DST, run_dst}});
        if (p->epilogue) {
            // The epilogue adds the per-channel bias in place on the product and applies the
            // output steps as its post-ops.
            const memory bias_mem(p->bias, engine, m.bias.data());
            p->epilogue->execute(stream, {{DNNL_ARG_SRC_0, run_dst}, {DNNL_ARG_SRC_1, bias_mem}, {DNNL_ARG_DST, run_dst}});
        }
        // The product path needs no final reorder since its layouts match; the wait makes dst
        // complete before returning.
        stream.wait();
        return;
    } else {
        args = {{DNNL_ARG_SRC, run_src}, {DNNL_ARG_WEIGHTS, p->weights}, {DNNL_ARG_DST, run_dst}};
        if (!m.bias.empty()) {
            // The bias is wrapped anew on each run, so it always reads the current bias vector.
            args.emplace(DNNL_ARG_BIAS, memory({{m.g.out_channels}, dt::f32, tag::x}, engine, m.bias.data()));
        }
    }
    p->primitive.execute(stream, args);
    // Copies a blocked result back into the caller's plain nchw buffer.
    if (p->wanted_dst != p->dst) dnnl::reorder(run_dst, dst_mem).execute(stream, run_dst, dst_mem);
    stream.wait();
}

struct KernelMatrixProduct::Impl {
    // A primitive is specific to the slice count and all three dimensions.
    struct Key {
        std::size_t slices;
        int m, n, k;
        bool operator==(const Key&) const = default;
    };
    RecentShapes<Key, dnnl::matmul> prepared;
};

KernelMatrixProduct::KernelMatrixProduct() : impl_(std::make_unique<Impl>()) {}
KernelMatrixProduct::KernelMatrixProduct(KernelMatrixProduct&&) noexcept = default;
KernelMatrixProduct& KernelMatrixProduct::operator=(KernelMatrixProduct&&) noexcept = default;
KernelMatrixProduct::~KernelMatrixProduct() = default;

// For each slice computes out[m x k] = a[m x n] times b[n x k], all row-major and packed slice
// after slice; slices 2, m 3, n 4, k 5 read 24 and 40 floats per slice pair and write 30 in total.
void KernelMatrixProduct::run(const float* a, const float* b, float* out, std::size_t slices, int m, int n, int k) {
    // No slices or an empty output leave nothing to write.
    if (slices == 0 || m <= 0 || k <= 0) return;
    if (n <= 0) {  // a sum of no terms; the library leaves such an output alone
        std::fill(out, out + slices * static_cast<std::size_t>(m) * static_cast<std::size_t>(k), 0.0f);
        return;
    }
    const auto s = static_cast<memory::dim>(slices);
    const memory::desc a_desc({s, m, n}, dt::f32, tag::abc), b_desc({s, n, k}, dt::f32, tag::abc),
        out_desc({s, m, k}, dt::f32, tag::abc);
    const Impl::Key key{slices, m, n, k};
    dnnl::matmul* product = impl_->prepared.find(key);
    if (product == nullptr) {
        product = &impl_->prepared.add(
            key, dnnl::matmul(dnnl::matmul::primitive_desc(dnnl::matmul::desc(a_desc, b_desc, out_desc), cpu_engine())));
    }
    const auto& engine = cpu_engine();
    memory a_mem(a_desc, engine, const_cast<float*>(a)), b_mem(b_desc, engine, const_cast<float*>(b)),
        out_mem(out_desc, engine, out);
    auto& stream = thread_stream();
    product->execute(stream, {{DNNL_ARG_SRC, a_mem}, {DNNL_ARG_WEIGHTS, b_mem}, {DNNL_ARG_DST, out_mem}});
    stream.wait();
}

// Values below 1 are raised to 1; this sets the OpenMP thread count for parallel regions the
// calling thread starts afterwards.
void set_kernel_threads(int threads) { omp_set_num_threads(std::max(1, threads)); }

}  // namespace inkscan
