#pragma once
// Where the two OCR model files are looked for, and whether OCR can work.

#include <filesystem>
#include <string_view>

#include "state/app_state.hpp"

namespace murkline::app {

inline constexpr std::string_view kDetectionModelFile = "text-detection.onnx";
inline constexpr std::string_view kRecognitionModelFile = "text-recognition.onnx";
inline constexpr std::string_view kModelsAsset = "assets/models";
inline constexpr const char* kModelsDirVariable = "MURKLINE_OCR_MODELS";

// Where the models-missing message tells the user to get the two files: this
// project builds them with its model build script, which scripts/setup runs.
inline constexpr std::string_view kModelDownloadLocation =
    "the Murkline source tree (tools/build-models builds them into assets/models)";

// First match wins: the installed "assets/models" when it holds the detection
// model; else MURKLINE_OCR_MODELS when set to valid UTF-8 (not checked further;
// empty means the current directory); else murkline/models under the local
// application-data folder ($XDG_DATA_HOME, else ~/.local/share, else ".").
std::filesystem::path models_dir(AppState& state);

// Both model files exist in the model directory.
bool ocr_ready(AppState& state);

// True when something is at the path (links followed); its kind does not matter.
bool model_file_exists(const std::filesystem::path& path);

}  // namespace murkline::app
