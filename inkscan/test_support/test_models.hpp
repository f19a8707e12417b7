#pragma once
// Paths of the synthetic models that tools/make-test-models writes into the
// build tree.

#include <filesystem>
#include <string>

namespace inkscan::testing {

inline std::filesystem::path test_model_path(const std::string& name) {
    return std::filesystem::path(INKSCAN_TEST_MODELS) / (name + ".onnx");
}

// The fixed input size of the detection test models.
constexpr int det_model_height = 32;
constexpr int det_model_width = 48;

}  // namespace inkscan::testing
