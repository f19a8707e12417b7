// Planning the shared 200-line screen text with the default profile, as OCR
// lines with one box per byte. Target: under 10 ms per screen.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/ocr_line.hpp"
#include "detection/profiles.hpp"
#include "detection/registry.hpp"
#include "redaction/planner.hpp"
#include "redaction/session_mapping.hpp"
#include "screen_text.hpp"

namespace murkline {
namespace {

std::vector<OcrLine> screen_lines() {
    std::vector<OcrLine> lines;
    double y = 4;
    for (std::string_view view : bench::SCREEN_TEXT_LINES) {
        std::string text(view);
        OcrLine line;
        for (std::size_t i = 0; i < text.size(); ++i) line.byte_boxes.push_back({8 + 7.5 * i, y, 7.5, 14});
        line.x = 8;
        line.y = y;
        line.w = 7.5 * text.size();
        line.h = 14;
        line.text = std::move(text);
        lines.push_back(std::move(line));
        y += 18;
    }
    return lines;
}

void BM_PlanScreen(benchmark::State& state) {
    const std::vector<OcrLine> lines = screen_lines();
    const Profile profile = default_profile();
    const RedactionPlanner planner{build_registry({}, !profile.redact_private_ipv4), 3.0};
    SessionMapping mapping;
    std::size_t records = 0;
    for (auto _ : state) {
        auto planned = plan_redactions(planner, lines, profile, mapping);
        records = planned.size();
        benchmark::DoNotOptimize(planned);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_PlanScreen)->Unit(benchmark::kMillisecond);

// The same screen with the recogniser in doubt about every fifth letter or
// digit, each with a close runner-up of the other case (a digit: the letter
// drawn like it), so every line gets its second chance: the second chance's
// cost at its worst.
void BM_PlanScreenWithDoubts(benchmark::State& state) {
    std::vector<OcrLine> lines = screen_lines();
    std::size_t doubts = 0;
    for (OcrLine& line : lines) {
        for (std::size_t i = 0; i < line.text.size(); i += 5) {
            const char c = line.text[i];
            char runner_up = 0;
            if (c >= 'a' && c <= 'z') runner_up = static_cast<char>(c - 'a' + 'A');
            if (c >= 'A' && c <= 'Z') runner_up = static_cast<char>(c - 'A' + 'a');
            if (c >= '0' && c <= '9') runner_up = "OlZEASGTBg"[c - '0'];
            if (runner_up == 0) continue;
            line.alternatives.push_back({i, i + 1, std::string(1, runner_up), 1.0f});
            ++doubts;
        }
    }
    const Profile profile = default_profile();
    const RedactionPlanner planner{build_registry({}, !profile.redact_private_ipv4), 3.0};
    SessionMapping mapping;
    std::size_t records = 0;
    for (auto _ : state) {
        auto planned = plan_redactions(planner, lines, profile, mapping);
        records = planned.size();
        benchmark::DoNotOptimize(planned);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["doubts"] = static_cast<double>(doubts);
}
BENCHMARK(BM_PlanScreenWithDoubts)->Unit(benchmark::kMillisecond);

// What one analysis pays in all: a fresh registry and mapping, then the plan.
void BM_BuildRegistryAndPlanScreen(benchmark::State& state) {
    const std::vector<OcrLine> lines = screen_lines();
    const Profile profile = default_profile();
    for (auto _ : state) {
        const RedactionPlanner planner{build_registry({}, !profile.redact_private_ipv4), 3.0};
        SessionMapping mapping;
        benchmark::DoNotOptimize(plan_redactions(planner, lines, profile, mapping));
    }
}
BENCHMARK(BM_BuildRegistryAndPlanScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace murkline
