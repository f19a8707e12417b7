/*
 * Finds the directory holding the two OCR model files and reports whether both are present.
 * models_dir tries the installed asset folder, then the environment variable, then a per-user data
 * folder; ocr_ready checks both files in whichever directory that picks.
 */
#include "commands/model_location.hpp"

#include <system_error>

#include "commands/asset_lookup.hpp"
#include "common/unicode_text.hpp"

namespace murkline::app {
namespace {

std::filesystem::path local_app_data(const AppState& state) {
    // Relative values are not XDG base directories and are ignored, as the
    // XDG rules say.
    if (auto data_home = state.config.getenv("XDG_DATA_HOME"); data_home && !data_home->empty()) {
        std::filesystem::path path(*data_home);
        // A relative XDG_DATA_HOME falls through to the HOME rule instead of being returned.
        if (path.is_absolute()) return path;
    }
    if (auto home = state.config.getenv("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return ".";
}

}  // namespace

bool model_file_exists(const std::filesystem::path& path) {
    std::error_code error;
    // A failed status query, such as permission denied, counts as absent instead of throwing.
    return std::filesystem::exists(path, error) && !error;
}

std::filesystem::path models_dir(AppState& state) {
    if (auto assets = resolve_asset(state, kModelsAsset)) {
        // Only the detection model decides this step, so ocr_ready can still be false here when
        // the recognition model is missing.
        if (model_file_exists(*assets / kDetectionModelFile)) return *assets;
    }
    if (auto variable = state.config.getenv(kModelsDirVariable); variable && is_valid_utf8(*variable)) {
        return std::filesystem::path(*variable);
    }
    return local_app_data(state) / "murkline" / "models";
}

bool ocr_ready(AppState& state) {
    const std::filesystem::path dir = models_dir(state);
    return model_file_exists(dir / kDetectionModelFile) && model_file_exists(dir / kRecognitionModelFile);
}

}  // namespace murkline::app
