/*
 * Builds an OCR service factory that loads the detection and recognition models from the given
 * directory, builds the pipeline, switches off each listed text rule on its reader and wraps it in
 * SwitchedService, whose read forwards to ocr_image; text_rule_list joins the rule names for
 * messages.
 */
#include "rule_switches.hpp"

#include "commands/model_location.hpp"
#include "inkscan/model.hpp"
#include "ocr/service.hpp"

namespace murkline::accuracy {
namespace {

class SwitchedService final : public app::OcrService {
public:
    explicit SwitchedService(OcrPipeline pipeline) : pipeline_(std::move(pipeline)) {}
    Result<std::vector<OcrLine>> read(const RgbPixmap& image) override { return ocr_image(pipeline_, image); }

private:
    OcrPipeline pipeline_;
};

}  // namespace

app::OcrServiceBuilder ocr_service_without(std::vector<inkscan::TextRule> off) {
    // The rules are moved into the closure, so every service it builds has the same rules off; the
    // first failing load or build returns its error.
    return [off = std::move(off)](const std::filesystem::path& models_dir) -> Result<std::unique_ptr<app::OcrService>> {
        auto detection = inkscan::Model::load(models_dir / app::kDetectionModelFile);
        if (!detection) return make_error(detection.error());
        auto recognition = inkscan::Model::load(models_dir / app::kRecognitionModelFile);
        if (!recognition) return make_error(recognition.error());
        auto pipeline = build_ocr_service(std::move(detection.value()), std::move(recognition.value()));
        if (!pipeline) return make_error(pipeline.error());
        for (const inkscan::TextRule rule : off) pipeline->reader.switch_off(rule);
        return std::unique_ptr<app::OcrService>(std::make_unique<SwitchedService>(std::move(pipeline.value())));
    };
}

std::string text_rule_list() {
    std::string list;
    for (const auto& entry : inkscan::text_rule_names) {
        if (!list.empty()) list += ", ";
        list += entry.name;
    }
    return list;
}

}  // namespace murkline::accuracy
