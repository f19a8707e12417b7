// Layout analysis of a dense screen: 2,000 word boxes in four columns of 50
// lines. Target: the whole layout stage under 20 ms.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "stages/layout/empty_rects.hpp"
#include "stages/layout/layout_analysis.hpp"

namespace inkscan {
namespace {

struct Lcg {
    std::uint32_t state = 2024;
    float next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

// Words in the order detection finds them: by the row of their top edge.
std::vector<WordBox> dense_screen() {
    constexpr int columns = 4, lines = 50, words_per_line = 10;
    Lcg rng;
    std::vector<WordBox> words;
    words.reserve(columns * lines * words_per_line);
    for (int line = 0; line < lines; ++line) {
        const float top = 20.0f + 28.0f * static_cast<float>(line);
        for (int col = 0; col < columns; ++col) {
            float left = 16.0f + 640.0f * static_cast<float>(col);
            for (int k = 0; k < words_per_line; ++k) {
                const float w = rng.next(24.0f, 48.0f);
                const float h = rng.next(16.0f, 20.0f);
                words.push_back(WordBox{left + w / 2, top + h / 2, 0.0f, 1.0f, w, h});
                left += w + rng.next(6.0f, 10.0f);
            }
        }
    }
    return words;
}

void BM_LayoutDenseScreen(benchmark::State& state) {
    const auto words = dense_screen();
    std::size_t lines = 0;
    for (auto _ : state) {
        auto result = layout_text_lines(words);
        lines = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["words"] = static_cast<double>(words.size());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LayoutDenseScreen)->Unit(benchmark::kMillisecond);

void BM_SeparatorsDenseScreen(benchmark::State& state) {
    const auto words = dense_screen();
    std::size_t found = 0;
    for (auto _ : state) {
        auto separators = find_separators(words);
        found = separators.vertical.size();
        benchmark::DoNotOptimize(separators);
    }
    state.counters["separators"] = static_cast<double>(found);
}
BENCHMARK(BM_SeparatorsDenseScreen)->Unit(benchmark::kMillisecond);

void BM_ChainLinesDenseScreen(benchmark::State& state) {
    const auto words = dense_screen();
    const auto separators = find_separators(words);
    for (auto _ : state) {
        auto lines = assemble_text_lines(words, separators.vertical);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ChainLinesDenseScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace inkscan

BENCHMARK_MAIN();
