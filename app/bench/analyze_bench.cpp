// analyze on a rendered 1920 x 1080 screenshot: the first call of a process
// (model load, engine build and OCR) and later calls on the same revision
// (cached OCR, planning only), and for comparison a new image on a warm
// engine and the model load alone. Prints times and the peak resident memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "commands/command_call.hpp"
#include "commands/image_store.hpp"
#include "commands/model_location.hpp"
#include "screenshot_fixture.hpp"

namespace {

using namespace murkline;
using namespace murkline::app;

// Peak resident set of the process so far, in MiB.
double peak_memory_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The OCR benchmark's own 1920 x 1080 screen, so that the first call compares
// with its figures plus the model load.
RgbPixmap screenshot_1080p() {
    static const RgbPixmap image = [] {
        inkscan::testing::TextRenderer fonts;
        return inkscan::testing::make_screenshot(1920, 1080, fonts).image;
    }();
    return image;
}

CommandAnswer analyze_once(AppState& state, std::uint64_t revision) {
    const Json args = {{"revision", revision}, {"profileId", "pentest-report"}, {"allowlist", Json::array()}};
    return call_command("analyze", args, &state).value_or(CommandAnswer{false, "\"not found\""});
}

std::unique_ptr<AppState> state_with_screenshot(std::uint64_t& revision) {
    auto state = std::make_unique<AppState>();
    auto session = state->session.lock();
    revision = store_new_image(*session, screenshot_1080p(), std::nullopt);
    return state;
}

void BM_AnalyzeFirstCall(benchmark::State& bench) {
    screenshot_1080p();
    for (auto _ : bench) {
        bench.PauseTiming();
        std::uint64_t revision = 0;
        auto state = state_with_screenshot(revision);
        if (!ocr_ready(*state)) {
            bench.SkipWithError("OCR models not installed (run tools/build-models)");
            return;
        }
        bench.ResumeTiming();
        const CommandAnswer answer = analyze_once(*state, revision);
        if (!answer.ok) {
            bench.SkipWithError(answer.json.c_str());
            return;
        }
        bench.PauseTiming();
        state.reset();
        bench.ResumeTiming();
    }
    bench.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_AnalyzeFirstCall)->Iterations(2)->Unit(benchmark::kMillisecond);

// The part of the first call that is not OCR: loading both models and
// building the service.
void BM_ModelLoadAndBuild(benchmark::State& bench) {
    AppState probe;
    if (!ocr_ready(probe)) {
        bench.SkipWithError("OCR models not installed (run tools/build-models)");
        return;
    }
    const auto dir = models_dir(probe);
    for (auto _ : bench) {
        auto service = build_model_ocr_service(dir);
        if (!service.ok()) {
            bench.SkipWithError(service.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(service.value());
    }
}
BENCHMARK(BM_ModelLoadAndBuild)->Iterations(3)->Unit(benchmark::kMillisecond);

// A new image on a built service: OCR again on every call, with the engine
// warm; compare with the OCR benchmark's ocr_image figure.
void BM_AnalyzeNewImageWarmEngine(benchmark::State& bench) {
    std::uint64_t revision = 0;
    auto state = state_with_screenshot(revision);
    if (!ocr_ready(*state)) {
        bench.SkipWithError("OCR models not installed (run tools/build-models)");
        return;
    }
    if (!analyze_once(*state, revision).ok) {
        bench.SkipWithError("analyze failed");
        return;
    }
    for (auto _ : bench) {
        bench.PauseTiming();
        {
            auto session = state->session.lock();
            revision = store_new_image(*session, screenshot_1080p(), std::nullopt);
        }
        bench.ResumeTiming();
        benchmark::DoNotOptimize(analyze_once(*state, revision));
    }
    bench.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_AnalyzeNewImageWarmEngine)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_AnalyzeCachedOcr(benchmark::State& bench) {
    std::uint64_t revision = 0;
    auto state = state_with_screenshot(revision);
    if (!ocr_ready(*state)) {
        bench.SkipWithError("OCR models not installed (run tools/build-models)");
        return;
    }
    const CommandAnswer first = analyze_once(*state, revision);
    if (!first.ok) {
        bench.SkipWithError(first.json.c_str());
        return;
    }
    std::size_t regions = 0;
    for (auto _ : bench) {
        const CommandAnswer answer = analyze_once(*state, revision);
        regions = answer.json.size();
        benchmark::DoNotOptimize(regions);
    }
    bench.counters["answer_bytes"] = static_cast<double>(regions);
    bench.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_AnalyzeCachedOcr)->Unit(benchmark::kMillisecond);

}  // namespace
