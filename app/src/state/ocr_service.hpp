#pragma once
// The OCR service as the application state holds it: built once from the
// model directory, then asked to read one image at a time.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "common/ocr_line.hpp"
#include "common/pixmap.hpp"
#include "common/result.hpp"

namespace murkline::app {

class OcrService {
public:
    virtual ~OcrService() = default;
    // The image's text lines in reading order, or the engine's error text.
    virtual murkline::Result<std::vector<OcrLine>> read(const RgbPixmap& image) = 0;
};

// Loads the two model files from a directory that holds both and builds the
// service; the error is the loader's or the builder's own text.
using OcrServiceBuilder =
    std::function<murkline::Result<std::unique_ptr<OcrService>>(const std::filesystem::path& models_dir)>;

// The real engine over the two model files.
murkline::Result<std::unique_ptr<OcrService>> build_model_ocr_service(const std::filesystem::path& models_dir);

}  // namespace murkline::app
