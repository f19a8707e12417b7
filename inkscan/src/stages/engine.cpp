#include "stages/engine.hpp"

#include <limits>

#include "stages/recognition/recognition.hpp"

namespace inkscan {

const std::string& default_alphabet() {
    static const std::string alphabet = [] {
        std::string a = " 0123456789";
        for (char c = 0x21; c <= 0x2F; ++c) a.push_back(c);
        for (char c = 0x3A; c <= 0x40; ++c) a.push_back(c);
        for (char c = 0x5B; c <= 0x60; ++c) a.push_back(c);
        for (char c = 0x7B; c <= 0x7E; ++c) a.push_back(c);
        a.push_back('E');
        for (char c = 'A'; c <= 'Z'; ++c) a.push_back(c);
        for (char c = 'a'; c <= 'z'; ++c) a.push_back(c);
        return a;
    }();
    return alphabet;
}

murkline::Result<DetectionModel> make_detection_model(Model model) {
    if (model.inputs().empty()) return murkline::make_error("model has no inputs");
    const auto& shape = model.inputs().front().shape;
    if (!shape) return murkline::make_error("model does not specify expected input shape");
    // The same test detection makes before every run.
    constexpr auto max_dim = std::numeric_limits<int>::max();
    auto usable = [](const Dim& d) { return d.fixed() && *d.size >= 1 && *d.size <= max_dim; };
    if (shape->size() != 4 || !usable((*shape)[2]) || !usable((*shape)[3])) {
        return murkline::make_error("failed to get model dims");
    }
    DetectionModel det{std::move(model)};
    det.input_shape = det.model.inputs().front().shape;
    return det;
}

murkline::Result<std::vector<WordBox>> detect_words(const InkscanEngine& engine, const Tensor& image) {
    std::lock_guard lock(*engine.detection_lock);
    auto words = detect_word_boxes(engine.detection_model ? &*engine.detection_model : nullptr, image, engine.debug);
    // Detection's tensors, of its large fixed input size, would otherwise
    // be held through the recognition that follows, the largest share of
    // the peak; clearing them again on the next run costs far less than
    // the run.
    if (engine.detection_model) engine.detection_model->model.release_working_memory();
    return words;
}

murkline::Result<RecognitionModel> make_recognition_model(Model model) {
    if (model.inputs().empty()) return murkline::make_error("recognition model has no inputs");
    const auto& input = model.inputs().front();
    if (!input.shape) return murkline::make_error("recognition model does not specify input shape");
    if (model.outputs().empty()) return murkline::make_error("recognition model has no outputs");
    // A shape that cannot give a line height would fail every pass; refuse it now.
    if (auto height = recognition_line_height(*input.shape); !height) return murkline::make_error(height.error());
    RecognitionModel rec;
    rec.input_id = input.name;
    rec.input_shape = *input.shape;
    rec.output_id = model.outputs().front().name;
    rec.instances = std::make_unique<ModelPool>(std::move(model));
    return rec;
}

}  // namespace inkscan
