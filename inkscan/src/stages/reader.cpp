/*
 * Reading runs in two calls. find_lines turns an RGB pixmap into a grey tensor, detects word boxes
 * and groups them into lines, keeping the image and the lines together in a FoundLines. read_lines
 * then recognises those lines against that same grey image and applies each switched-on refinement
 * rule to every recognised line before converting it to an OcrLine. TextReader owns an
 * InkscanEngine that holds both models and the rule switches, so switch_off affects every later
 * read_lines call. FoundLines keeps its data behind a pointer to Parts, which read_lines only
 * reads.
 */
#include "inkscan/reader.hpp"

#include "runtime/tensor.hpp"
#include "stages/engine.hpp"
#include "stages/layout/layout_analysis.hpp"
#include "stages/refinement/lookalike_chars.hpp"
#include "stages/detection/preprocess.hpp"
#include "stages/recognition/recognition.hpp"
#include "stages/refinement/table_rules.hpp"
#include "stages/refinement/text_items.hpp"
#include "stages/refinement/word_gaps.hpp"

namespace inkscan {

// The grey image is stored beside its lines because read_lines crops and inspects the very image
// the lines were found in.
struct FoundLines::Parts {
    Tensor grey;
    std::vector<TextLine> lines;
};

FoundLines::FoundLines() = default;
FoundLines::FoundLines(FoundLines&&) noexcept = default;
FoundLines& FoundLines::operator=(FoundLines&&) noexcept = default;
FoundLines::~FoundLines() = default;

TextReader::TextReader(std::unique_ptr<InkscanEngine> engine) : engine_(std::move(engine)) {}
TextReader::TextReader(TextReader&&) noexcept = default;
TextReader& TextReader::operator=(TextReader&&) noexcept = default;
TextReader::~TextReader() = default;

// Both models are made before the engine; the first failure is returned as the error and no reader
// is built.
murkline::Result<TextReader> TextReader::build(Model detection, Model recognition) {
    auto det = make_detection_model(std::move(detection));
    if (!det) return murkline::make_error(det.error());
    auto rec = make_recognition_model(std::move(recognition));
    if (!rec) return murkline::make_error(rec.error());
    auto engine = std::make_unique<InkscanEngine>();
    engine->detection_model = std::move(det).value();
    engine->recognition_model = std::move(rec).value();
    return TextReader(std::move(engine));
}

void TextReader::switch_off(TextRule rule) { engine_->rules.switch_off(rule); }
const TextRules& TextReader::rules() const { return engine_->rules; }

murkline::Result<FoundLines> TextReader::find_lines(const murkline::RgbPixmap& image) const {
    auto grey = prepare_input(image.pixels, image.width, image.height);
    if (!grey) return murkline::make_error(grey.error());
    auto words = detect_words(*engine_, *grey);
    if (!words) return murkline::make_error(words.error());
    FoundLines found;
    found.parts_ = std::make_unique<FoundLines::Parts>();
    // An empty word list skips layout, leaving no lines, which read_lines then returns as an empty
    // result.
    if (!words->empty()) found.parts_->lines = layout_text_lines(*words);
    // Moved in only after detect_words, which read the image by reference above, has finished with
    // it.
    found.parts_->grey = std::move(grey).value();
    return found;
}

murkline::Result<std::vector<murkline::OcrLine>> TextReader::read_lines(const FoundLines& found, double scale,
                                                                        bool upscaled) const {
    std::vector<murkline::OcrLine> out;
    // A default-constructed or moved-from FoundLines has no parts and reads as no lines rather
    // than as an error.
    if (!found.parts_) return out;
    const auto& parts = *found.parts_;
    auto recognized = recognize_lines(*engine_, parts.grey, parts.lines);
    if (!recognized) return murkline::make_error(recognized.error());
    // Result i is paired with parts.lines[i] by position; an empty result skips its line.
    for (std::size_t i = 0; i < recognized->size(); ++i) {
        auto& line = (*recognized)[i];
        if (!line) continue;
        const TextRules& rules = engine_->rules;
        // Copied, so table-rule splitting changes only this pass's words and the stored FoundLines
        // can be read again unchanged.
        TextLine cells = parts.lines[i];
        // Table rules run first so that mark_word_gaps sees the words already split at rules.
        if (rules.on(TextRule::table_rules)) split_words_at_rules(cells, parts.grey);
        if (rules.on(TextRule::word_gaps)) mark_word_gaps(*line, cells.words);
        if (rules.on(TextRule::fit_spaces)) fit_spaces_to_ink(*line, parts.grey);
        if (rules.on(TextRule::reach_line_ends)) reach_line_ends_to_ink(*line, parts.grey);
        if (rules.on(TextRule::lookalikes)) settle_lookalikes(*line);
        // A line that to_ocr_line rejects is dropped; scale and upscaled are passed through
        // untouched.
        if (auto ocr = to_ocr_line(*line, scale, upscaled)) out.push_back(std::move(*ocr));
    }
    return out;
}

}  // namespace inkscan
