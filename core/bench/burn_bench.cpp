// Burning 50 boxes of mixed styles into a 2560 x 1440 screenshot-like image,
// and encoding the result as PNG. Targets: burn under 30 ms, PNG under 150 ms.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "redaction/burn_engine.hpp"
#include "redaction/image_encoding.hpp"
#include "redaction/label_font_lookup.hpp"

namespace murkline {
namespace {

constexpr std::uint32_t kWidth = 2560;
constexpr std::uint32_t kHeight = 1440;

// Fixed seeds make the image and the boxes identical on every run, so timings compare across runs.
// next keeps the state's bits from 8 upward, then takes them modulo bound.
struct Lcg {
    std::uint32_t state = 12345;
    std::uint32_t next(std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

// Flat window areas, a gradient panel and rows of dark "text" strokes: the
// mix of flat and busy pixels a screenshot has.
RgbPixmap screenshot() {
    RgbPixmap img(kWidth, kHeight);
    Lcg rng;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* p = img.at(x, y);
            // The left 320 columns are a dark panel and the rest is near-white, except the corner
            // from (1900, 900), whose red follows x and green follows y. That corner does not
            // wrap: 2559 / 10 = 255 and 1439 / 6 = 239.
            const bool panel = x < 320;
            const bool gradient = x >= 1900 && y >= 900;
            p[0] = panel ? 38 : gradient ? static_cast<std::uint8_t>(x / 10) : 246;
            p[1] = panel ? 41 : gradient ? static_cast<std::uint8_t>(y / 6) : 246;
            p[2] = panel ? 48 : gradient ? 180 : 248;
        }
    }
    // A 12-pixel text row begins every 24 pixels, which leaves a 12-pixel gap between rows.
    for (std::uint32_t line = 40; line + 14 < kHeight; line += 24) {
        std::uint32_t x = 20 + rng.next(40);
        while (x + 80 < kWidth) {
            const std::uint32_t word = 20 + rng.next(90);
            for (std::uint32_t y = line; y < line + 12; ++y) {
                for (std::uint32_t xx = x; xx < x + word; ++xx) {
                    // About one pixel in three inside each word becomes a dark grey from 20 to 79,
                    // giving the busy pixels.
                    if (rng.next(3) == 0) {
                        std::uint8_t* p = img.at(xx, y);
                        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(20 + rng.next(60));
                    }
                }
            }
            x += word + 8 + rng.next(20);
        }
    }
    return img;
}

std::vector<Redaction> boxes() {
    std::vector<Redaction> list;
    Lcg rng{777};
    const StyleKind styles[] = {StyleKind::Solid, StyleKind::Labeled, StyleKind::Blur, StyleKind::Pixelate};
    const Fill fills[] = {Fill::Black, Fill::White, Fill::Grey};
    for (int i = 0; i < 50; ++i) {
        Redaction r;
        r.style = styles[i % 4];
        r.fill = fills[i % 3];
        // Mostly text-line boxes; every tenth a larger block.
        r.w = i % 10 == 9 ? 420 + rng.next(200) : 90 + rng.next(330);
        r.h = i % 10 == 9 ? 160 + rng.next(80) : 18 + rng.next(22);
        // The fractional offsets put box edges between pixels, and the random part keeps each box
        // inside the image.
        r.x = rng.next(kWidth - static_cast<std::uint32_t>(r.w)) + 0.4;
        r.y = rng.next(kHeight - static_cast<std::uint32_t>(r.h)) + 0.6;
        r.label = "[EMAIL-" + std::to_string(i + 1) + "]";
        r.is_protected = i == 20 || i == 41;
        list.push_back(r);
    }
    return list;
}

void BM_Burn50MixedBoxes(benchmark::State& state) {
    const RgbPixmap image = screenshot();
    const std::vector<Redaction> list = boxes();
    const auto font = load_label_font(std::nullopt);
    // After SkipWithError the state loop is not entered, so nothing is timed without a font.
    if (!font) state.SkipWithError("no label font");
    for (auto _ : state) {
        RgbPixmap out = burn_redactions(font, image, list);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_Burn50MixedBoxes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EncodeBurnedPng(benchmark::State& state) {
    const auto font = load_label_font(std::nullopt);
    // The image is burned once, outside the loop, so only encoding is timed; the counter reports
    // the size of the last encoding.
    const RgbPixmap burned = burn_redactions(font, screenshot(), boxes());
    std::size_t size = 0;
    for (auto _ : state) {
        auto png = encode_png(burned);
        if (!png) state.SkipWithError("encode failed");
        size = png.ok() ? png.value().size() : 0;
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodeBurnedPng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace murkline

BENCHMARK_MAIN();
