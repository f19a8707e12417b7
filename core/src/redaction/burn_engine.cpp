/*
 * Burns redactions into a copy of an RGB image in two passes. The first pass handles blur and
 * pixelate: their tiles are computed from the untouched source and pasted into the copy. The
 * second pass fills solid and labelled boxes, so where they overlap a blurred area the fill ends
 * on top. Each box comes from burn_rect_of, which widens it to whole pixels and clips it to the
 * image. Protected redactions are never drawn; their rectangles form a list that every write skips
 * through for_each_unprotected_run. Blur is a separable Gaussian over a window around the box, and
 * pixelate averages square blocks.
 */
#include "redaction/burn_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

#include "common/numeric.hpp"
#include "redaction/label_drawing.hpp"

namespace murkline {
namespace {

// One tap per offset from -kBlurRadius to +kBlurRadius, so a radius of 3 would give 7 taps.
constexpr int kTaps = 2 * kBlurRadius + 1;

std::uint32_t to_pixel_edge(double value) {
    // saturating_cast turns negatives into 0, NaN into 0 and anything past
    // 4,294,967,295 into that value.
    return saturating_cast<std::uint32_t>(value);
}

// Calls fn(y, x0, x1) for every run [x0, x1) of row y of `rect` that no
// protected rectangle covers, rows top to bottom, runs left to right.
template <class Fn>
void for_each_unprotected_run(const BurnRect& rect, std::span<const BurnRect> protected_list, Fn&& fn) {
    if (rect.empty()) return;
    // Reused for every row, so its storage is allocated once rather than per row.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cuts;
    for (std::uint32_t y = rect.top; y < rect.bottom; ++y) {
        cuts.clear();
        for (const auto& p : protected_list) {
            // Only protected rectangles that span row y can cut it; empty ones never cut anything.
            if (p.empty() || y < p.top || y >= p.bottom) continue;
            // The cut is the protected rectangle's overlap with rect's columns; a rectangle wholly
            // left or right of rect gives a >= b and is dropped.
            const std::uint32_t a = std::max(p.left, rect.left);
            const std::uint32_t b = std::min(p.right, rect.right);
            if (a < b) cuts.emplace_back(a, b);
        }
        // Sorting by left edge lets one sweep find the gaps, and max(x, b) absorbs overlapping
        // cuts. Example: rect [0,10) with cuts [4,7) and [2,5) sorts to [2,5),[4,7) and yields
        // runs [0,2) and [7,10).
        std::sort(cuts.begin(), cuts.end());
        std::uint32_t x = rect.left;
        for (const auto& [a, b] : cuts) {
            if (a > x) fn(y, x, a);
            x = std::max(x, b);
        }
        // The run after the last cut, or the whole row when nothing cut it.
        if (x < rect.right) fn(y, x, rect.right);
    }
}

// Samples the Gaussian at each integer offset and then divides by the sum, so the weights total 1
// and a flat region keeps its value. The 1/(sqrt(2 pi) sigma) factor cancels in that division.
std::array<float, kTaps> make_blur_kernel() {
    std::array<float, kTaps> k{};
    const float norm = std::sqrt(2.0f * std::numbers::pi_v<float>) * kBlurSigma;
    float sum = 0.0f;
    for (int i = 0; i < kTaps; ++i) {
        const float t = static_cast<float>(i - kBlurRadius) / kBlurSigma;
        k[i] = std::exp(-0.5f * t * t) / norm;
        sum += k[i];
    }
    for (float& v : k) v /= sum;
    return k;
}

// A function-local static, built once on first use; C++ makes that first initialisation
// thread-safe.
const std::array<float, kTaps>& blur_kernel() {
    static const std::array<float, kTaps> kernel = make_blur_kernel();
    return kernel;
}

// out[x] = sum over the taps i of k[i] * taps[i][x]. The kernel is
// symmetric, so mirrored taps are added before they are weighted: half the
// multiplications. Each x is summed in the same order whatever the vector
// width, so the wider build gives the same values.
__attribute__((target_clones("avx2", "default")))
void convolve_row(const float* k, const float* const* taps, float* out, std::size_t n) {
    const float* centre = taps[kBlurRadius];
    const float wc = k[kBlurRadius];
    // Each out[x] is assigned before anything is added, so callers may pass uninitialised buffers
    // such as acc.
    for (std::size_t x = 0; x < n; ++x) out[x] = wc * centre[x];
    for (int i = 0; i < kBlurRadius; ++i) {
        const float* a = taps[i];
        const float* b = taps[kTaps - 1 - i];
        const float w = k[i];
        for (std::size_t x = 0; x < n; ++x) out[x] += w * (a[x] + b[x]);
    }
}

// A rect that passes this check can be read from the source without going outside the pixel
// buffer.
bool rect_inside(const RgbPixmap& image, const BurnRect& rect) {
    return !rect.empty() && rect.right <= image.width && rect.bottom <= image.height &&
           image.pixels.size() == image.byte_size();
}

}  // namespace

std::uint8_t grey_level(Fill fill) {
    switch (fill) {
        case Fill::Black: return 0;
        case Fill::White: return 255;
        case Fill::Grey: return 128;
    }
    // Reached only for a Fill value outside the listed enumerators, which is drawn black.
    return 0;
}

// An empty list protects nothing and gives false.
bool is_protected_pixel(std::span<const BurnRect> protected_list, std::uint32_t px, std::uint32_t py) {
    return std::any_of(protected_list.begin(), protected_list.end(),
                       [&](const BurnRect& r) { return r.contains(px, py); });
}

// Flooring the near edges and ceiling the far ones covers every pixel the box touches. Example: x
// = 2.5, w = 3 gives left 2, right ceil(5.5) = 6, so pixels 2 to 5. Only right and bottom are
// clipped to the image; a negative left or top becomes 0 in to_pixel_edge.
BurnRect burn_rect_of(const Redaction& r, std::uint32_t image_width, std::uint32_t image_height) {
    // Written so that NaN falls through every comparison and converts to 0.
    const double left = std::floor(r.x);
    const double top = std::floor(r.y);
    double right = std::ceil(r.x + r.w);
    double bottom = std::ceil(r.y + r.h);
    if (right > image_width) right = image_width;
    if (bottom > image_height) bottom = image_height;
    return BurnRect{to_pixel_edge(left), to_pixel_edge(top), to_pixel_edge(right), to_pixel_edge(bottom)};
}

// Empty rectangles are left out, so they never take part in cutting runs.
ProtectedList protected_list_of(std::span<const Redaction> redactions, std::uint32_t image_width,
                                std::uint32_t image_height) {
    ProtectedList list;
    for (const auto& r : redactions) {
        if (!r.is_protected) continue;
        BurnRect rect = burn_rect_of(r, image_width, image_height);
        if (!rect.empty()) list.push_back(rect);
    }
    return list;
}

// The rect is clipped here as well, so a caller's rect that runs past the image cannot write
// outside it. A mismatched pixel buffer leaves the image untouched.
void fill_rect(RgbPixmap& image, const BurnRect& rect, Rgb colour, std::span<const BurnRect> protected_list) {
    BurnRect clipped = rect;
    clipped.right = std::min(clipped.right, image.width);
    clipped.bottom = std::min(clipped.bottom, image.height);
    if (image.pixels.size() != image.byte_size()) return;
    for_each_unprotected_run(clipped, protected_list, [&](std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
        std::uint8_t* p = image.at(x0, y);
        // Pixels are interleaved R, G, B, so p moves three bytes per pixel.
        for (std::uint32_t x = x0; x < x1; ++x, p += 3) {
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    });
}

// Tile coordinates are measured from the unclipped rect's top-left corner. Pixels with no tile
// data, and all pixels when the tile's buffer is inconsistent, are set to black instead of keeping
// the source content.
void paste_tile(RgbPixmap& image, const BurnRect& rect, const RgbPixmap& tile,
                std::span<const BurnRect> protected_list) {
    BurnRect clipped = rect;
    clipped.right = std::min(clipped.right, image.width);
    clipped.bottom = std::min(clipped.bottom, image.height);
    if (image.pixels.size() != image.byte_size()) return;
    const bool tile_ok = tile.pixels.size() == tile.byte_size();
    for_each_unprotected_run(clipped, protected_list, [&](std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
        const std::uint32_t ty = y - rect.top;
        std::uint8_t* p = image.at(x0, y);
        for (std::uint32_t x = x0; x < x1; ++x, p += 3) {
            const std::uint32_t tx = x - rect.left;
            if (tile_ok && tx < tile.width && ty < tile.height) {
                std::memcpy(p, tile.at(tx, ty), 3);
            } else {
                p[0] = p[1] = p[2] = 0;
            }
        }
    });
}

// An invalid rect gives a new rect-sized pixmap without the source ever being read.
RgbPixmap blur_box(const RgbPixmap& source, const BurnRect& rect) {
    if (!rect_inside(source, rect)) return RgbPixmap(rect.width(), rect.height());
    const auto& k = blur_kernel();

    // The window is rect grown by kBlurMargin on each side and clipped to the image. Example: left
    // 3 with a margin of 10 gives wl = 0. The far edges are summed in 64 bits so right + margin
    // cannot wrap.
    const std::uint32_t wl = rect.left < kBlurMargin ? 0 : rect.left - kBlurMargin;
    const std::uint32_t wt = rect.top < kBlurMargin ? 0 : rect.top - kBlurMargin;
    const std::uint32_t wr = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(rect.right) + kBlurMargin, source.width));
    const std::uint32_t wb = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(rect.bottom) + kBlurMargin, source.height));
    // These are signed so that offsets before the window can go negative and then be clamped.
    const std::int64_t ww = wr - wl;
    const std::int64_t wh = wb - wt;
    const std::size_t tw = rect.width();
    const std::size_t th = rect.height();
    const std::int64_t tx0 = rect.left - wl;  // tile origin inside the window
    const std::int64_t ty0 = rect.top - wt;

    // Only the tile's columns and rows are kept, so the horizontal pass runs
    // over the tile's columns of every window row and the vertical pass over
    // the tile's rows; every kept value is the same as with full passes.
    // [channel][window row][tile column]
    auto horizontal = std::make_unique_for_overwrite<float[]>(3 * static_cast<std::size_t>(wh) * tw);
    // Holds tw + kTaps - 1 samples of one channel of one window row, so tile column x reads
    // padded[x .. x + kTaps - 1], centred on window column tx0 + x. Columns outside the window
    // repeat its edge column; for example, with tx0 = 0, j = 0 clamps to column 0.
    auto padded = std::make_unique_for_overwrite<float[]>(tw + kTaps - 1);
    std::array<const float*, kTaps> taps{};
    for (int c = 0; c < 3; ++c) {
        for (std::int64_t row = 0; row < wh; ++row) {
            const std::uint8_t* in = source.at(wl, wt + static_cast<std::uint32_t>(row));
            for (std::size_t j = 0; j < tw + kTaps - 1; ++j) {
                const std::int64_t col =
                    std::clamp<std::int64_t>(tx0 + static_cast<std::int64_t>(j) - kBlurRadius, 0, ww - 1);
                padded[j] = static_cast<float>(in[col * 3 + c]);
            }
            float* out = horizontal.get() + (static_cast<std::size_t>(c) * wh + row) * tw;
            // With taps[i] = padded + i, taps[i][x] is padded[x + i], which is the sliding window
            // convolve_row expects.
            for (int i = 0; i < kTaps; ++i) taps[i] = padded.get() + i;
            convolve_row(k.data(), taps.data(), out, tw);
        }
    }

    RgbPixmap tile(rect.width(), rect.height());
    auto acc = std::make_unique_for_overwrite<float[]>(tw);
    for (int c = 0; c < 3; ++c) {
        const float* plane = horizontal.get() + static_cast<std::size_t>(c) * wh * tw;
        for (std::size_t y = 0; y < th; ++y) {
            for (int i = 0; i < kTaps; ++i) {
                // In the vertical pass, rows outside the window repeat its first or last row, the
                // same as columns in the horizontal pass.
                const std::int64_t row =
                    std::clamp<std::int64_t>(ty0 + static_cast<std::int64_t>(y) + i - kBlurRadius, 0, wh - 1);
                taps[i] = plane + static_cast<std::size_t>(row) * tw;
            }
            convolve_row(k.data(), taps.data(), acc.get(), tw);
            std::uint8_t* out = tile.at(0, static_cast<std::uint32_t>(y));
            // The planar results are written back into the interleaved tile, one channel at a
            // time.
            for (std::size_t x = 0; x < tw; ++x) out[x * 3 + c] = saturating_round<std::uint8_t>(acc[x]);
        }
    }
    return tile;
}

// Blocks start at the tile's top-left, and the last block in a row or column is cut short and
// averaged over its real size. Example: width 10 with blocks of 4 gives widths 4, 4, 2. The mean
// is truncated, so a sum of 5 over 2 pixels gives 2.
RgbPixmap pixelate_box(const RgbPixmap& source, const BurnRect& rect) {
    RgbPixmap tile(rect.width(), rect.height());
    if (!rect_inside(source, rect)) return tile;
    for (std::uint32_t by = 0; by < tile.height; by += kPixelateBlock) {
        const std::uint32_t bh = std::min(kPixelateBlock, tile.height - by);
        for (std::uint32_t bx = 0; bx < tile.width; bx += kPixelateBlock) {
            const std::uint32_t bw = std::min(kPixelateBlock, tile.width - bx);
            std::uint64_t sum[3] = {0, 0, 0};
            for (std::uint32_t y = 0; y < bh; ++y) {
                const std::uint8_t* p = source.at(rect.left + bx, rect.top + by + y);
                for (std::uint32_t x = 0; x < bw; ++x, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            // bw and bh are both at least 1, so count is never zero.
            const std::uint64_t count = static_cast<std::uint64_t>(bw) * bh;
            const Rgb mean = {static_cast<std::uint8_t>(sum[0] / count), static_cast<std::uint8_t>(sum[1] / count),
                              static_cast<std::uint8_t>(sum[2] / count)};
            for (std::uint32_t y = 0; y < bh; ++y) {
                std::uint8_t* p = tile.at(bx, by + y);
                for (std::uint32_t x = 0; x < bw; ++x, p += 3) std::memcpy(p, mean.data(), 3);
            }
        }
    }
    return tile;
}

RgbPixmap burn_redactions(const LabelFont* font, const RgbPixmap& image, std::span<const Redaction> redactions) {
    // Blur and pixelate tiles read from `image`, not `out`, so overlapping blur boxes each see the
    // original pixels rather than an earlier blur.
    RgbPixmap out = image;
    // A pixmap whose buffer does not match its size cannot be drawn into safely.
    if (out.pixels.size() != out.byte_size()) return out;
    const ProtectedList protected_list = protected_list_of(redactions, image.width, image.height);

    for (const auto& r : redactions) {
        if (r.is_protected || (r.style != StyleKind::Blur && r.style != StyleKind::Pixelate)) continue;
        const BurnRect rect = burn_rect_of(r, image.width, image.height);
        if (rect.empty()) continue;
        const RgbPixmap tile = r.style == StyleKind::Blur ? blur_box(image, rect) : pixelate_box(image, rect);
        paste_tile(out, rect, tile, protected_list);
    }
    // Runs after every tile has been pasted, so solid and labelled boxes overwrite any blur or
    // pixelation under them.
    for (const auto& r : redactions) {
        if (r.is_protected || (r.style != StyleKind::Solid && r.style != StyleKind::Labeled)) continue;
        const BurnRect rect = burn_rect_of(r, image.width, image.height);
        if (rect.empty()) continue;
        const std::uint8_t level = grey_level(r.fill);
        fill_rect(out, rect, Rgb{level, level, level}, protected_list);
        if (r.style == StyleKind::Labeled) draw_label(out, rect, r.label, r.fill, font, protected_list);
    }
    return out;
}

}  // namespace murkline
