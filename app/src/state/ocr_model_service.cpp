// The OCR service over the two model files of a model directory.
#include "commands/model_location.hpp"
#include "inkscan/model.hpp"
#include "ocr/service.hpp"
#include "state/ocr_service.hpp"

namespace murkline::app {
namespace {

// Adapts an OcrPipeline to OcrService; each read runs ocr_image on the owned pipeline.
class PipelineService final : public OcrService {
public:
    explicit PipelineService(OcrPipeline pipeline) : pipeline_(std::move(pipeline)) {}
    murkline::Result<std::vector<OcrLine>> read(const RgbPixmap& image) override {
        return ocr_image(pipeline_, image);
    }

private:
    OcrPipeline pipeline_;
};

}  // namespace

// Loads the detection model, then the recognition model, then builds the pipeline, stopping at the
// first failure and passing its error on unchanged.
murkline::Result<std::unique_ptr<OcrService>> build_model_ocr_service(const std::filesystem::path& models_dir) {
    auto detection = inkscan::Model::load(models_dir / kDetectionModelFile);
    if (!detection) return murkline::make_error(detection.error());
    auto recognition = inkscan::Model::load(models_dir / kRecognitionModelFile);
    if (!recognition) return murkline::make_error(recognition.error());
    auto pipeline = build_ocr_service(std::move(detection.value()), std::move(recognition.value()));
    if (!pipeline) return murkline::make_error(pipeline.error());
    // The explicit conversion to the base pointer gives the Result the type it is declared with.
    return std::unique_ptr<OcrService>(std::make_unique<PipelineService>(std::move(pipeline.value())));
}

}  // namespace murkline::app
