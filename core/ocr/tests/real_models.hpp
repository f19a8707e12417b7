#pragma once
// The real OCR models of assets/models, loaded once for the tests that
// need them; tests skip, saying why, when tools/build-models has not run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ocr/service.hpp"

namespace murkline::testing {

inline std::filesystem::path real_model_dir() {
    const char* root = std::getenv("MURKLINE_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "assets" / "models";
}

// The service over the real models, or null with `why` set.
inline const OcrPipeline* real_pipeline(std::string& why) {
    static std::string failure;
    static const std::unique_ptr<OcrPipeline> pipeline = []() -> std::unique_ptr<OcrPipeline> {
        const auto dir = real_model_dir();
        if (!std::filesystem::exists(dir / "text-detection.onnx") ||
            !std::filesystem::exists(dir / "text-recognition.onnx")) {
            failure = "the OCR models are not built (run tools/build-models); looked in " + dir.string();
            return nullptr;
        }
        auto det = inkscan::Model::load(dir / "text-detection.onnx");
        auto rec = inkscan::Model::load(dir / "text-recognition.onnx");
        if (!det || !rec) {
            failure = !det ? det.error() : rec.error();
            return nullptr;
        }
        auto built = build_ocr_service(std::move(det).value(), std::move(rec).value());
        if (!built) {
            failure = built.error();
            return nullptr;
        }
        return std::make_unique<OcrPipeline>(std::move(built).value());
    }();
    why = failure;
    return pipeline.get();
}

// Skips the test when the models are missing; fails it when they are there
// but do not load.
#define MURKLINE_REQUIRE_REAL_MODELS(var)                                                        \
    std::string var##_why;                                                                       \
    const OcrPipeline* var = ::murkline::testing::real_pipeline(var##_why);                      \
    if (!var && var##_why.rfind("the OCR models are not built", 0) == 0) GTEST_SKIP() << var##_why; \
    ASSERT_NE(var, nullptr) << var##_why

// Whether this is the sanitizer build, where the heaviest real-model tests skip.
inline bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

}  // namespace murkline::testing
