// PLACEHOLDER until the OCR service lands: the model directory is found, but
// building the engine over it fails.
#include "state/ocr_service.hpp"

namespace murkline::app {

murkline::Result<std::unique_ptr<OcrService>> build_model_ocr_service(const std::filesystem::path&) {
    return murkline::make_error("the OCR engine is not part of this build");
}

}  // namespace murkline::app
