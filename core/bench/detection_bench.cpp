// Detection speed: every built-in detector over a realistic 200-line screen,
// and the cost of building a registry.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "detection/registry.hpp"
#include "screen_text.hpp"

namespace murkline {
namespace {

std::size_t detect_screen(const DetectorRegistry& registry) {
    std::size_t spans = 0;
    for (std::string_view line : bench::SCREEN_TEXT_LINES) {
        for (const auto& detector : registry.detectors) spans += detector->detect(line).size();
    }
    return spans;
}

void BM_DetectScreen(benchmark::State& state) {
    DetectorRegistry registry = build_registry({}, false);
    std::size_t spans = 0;
    for (auto _ : state) {
        spans = detect_screen(registry);
        benchmark::DoNotOptimize(spans);
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * bench::SCREEN_TEXT_LINES.size()),
        benchmark::Counter::kIsRate);
    state.counters["spans"] = static_cast<double>(spans);
}
BENCHMARK(BM_DetectScreen)->Unit(benchmark::kMicrosecond);

void BM_BuildRegistry(benchmark::State& state) {
    for (auto _ : state) {
        DetectorRegistry registry = build_registry({"bob@acme.io"}, true);
        benchmark::DoNotOptimize(registry.detectors.data());
    }
}
BENCHMARK(BM_BuildRegistry)->Unit(benchmark::kMicrosecond);

// The first build also compiles the 33 patterns; it runs once per process, so
// it is timed once here, before any other benchmark has built a registry.
void report_first_build() {
    auto started = std::chrono::steady_clock::now();
    DetectorRegistry registry = build_registry({}, false);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                    .count();
    std::printf("first registry build (compiles the patterns): %.3f ms, %zu detectors\n", ms,
                registry.detectors.size());
}

[[maybe_unused]] const bool reported = (report_first_build(), true);

}  // namespace
}  // namespace murkline
