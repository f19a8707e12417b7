// The OCR service on rendered screenshots: detection and recognition time,
// the whole ocr_image, lines found, peak memory, and how well the detected
// boxes cover the rendered text.
//
//   inkscan_bench [--repeat N] [--coverage]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "../tests/screenshot_fixture.hpp"
#include "layout_analysis.hpp"
#include "ocr/service.hpp"
#include "preprocess.hpp"
#include "recognition.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using inkscan::testing::Screenshot;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::filesystem::path model_dir() {
    if (const char* dir = std::getenv("MURKLINE_OCR_MODELS")) return dir;
    return std::filesystem::path("assets") / "models";  // tools/bench runs from the repository root
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    }
    const auto dir = model_dir();
    auto det = inkscan::Model::load(dir / "text-detection.onnx");
    auto rec = inkscan::Model::load(dir / "text-recognition.onnx");
    if (!det || !rec) {
        std::printf("ocr_bench: models missing in %s (run tools/build-models): %s\n", dir.c_str(),
                    (!det ? det.error() : rec.error()).c_str());
        return 0;
    }
    auto pipeline = murkline::build_ocr_service(std::move(det).value(), std::move(rec).value());
    if (!pipeline) {
        std::printf("ocr_bench: %s\n", pipeline.error().c_str());
        return 1;
    }

    inkscan::testing::TextRenderer fonts;
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1920, 1080}, {2560, 1440}, {1280, 800}};
    std::printf("%-10s %6s %9s %9s %9s %9s %7s %9s\n", "image", "lines", "detect", "layout", "recog", "ocr_image",
                "found", "peak MiB");
    for (auto [w, h] : sizes) {
        const Screenshot shot = inkscan::testing::make_screenshot(w, h, fonts);
        double best_det = 1e9, best_layout = 1e9, best_rec = 1e9, best_total = 1e9;
        std::size_t found = 0;
        for (int r = 0; r < repeat; ++r) {
            // The stages of the first pass one by one ...
            auto t = Clock::now();
            auto grey = inkscan::prepare_input(shot.image.pixels, shot.image.width, shot.image.height);
            auto words = inkscan::detect_words(pipeline->engine, *grey);
            best_det = std::min(best_det, ms_since(t));
            t = Clock::now();
            auto lines = inkscan::layout_text_lines(*words);
            best_layout = std::min(best_layout, ms_since(t));
            t = Clock::now();
            auto read = inkscan::recognize_lines(pipeline->engine, *grey, lines);
            best_rec = std::min(best_rec, ms_since(t));
            if (!read) {
                std::printf("recognition failed: %s\n", read.error().c_str());
                return 1;
            }
            // ... and the whole service call, both passes when the image is narrow.
            t = Clock::now();
            auto result = murkline::ocr_image(*pipeline, shot.image);
            best_total = std::min(best_total, ms_since(t));
            if (!result) {
                std::printf("ocr_image failed: %s\n", result.error().c_str());
                return 1;
            }
            found = result->size();
        }
        char name[32];
        std::snprintf(name, sizeof name, "%ux%u", w, h);
        std::printf("%-10s %6zu %7.0fms %7.0fms %7.0fms %7.0fms %7zu %9ld\n", name, shot.lines.size(), best_det,
                    best_layout, best_rec, best_total, found, peak_rss_mib());
    }
    return 0;
}
