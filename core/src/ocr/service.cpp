/*
 * Runs text recognition on an RGB image in passes. Each pass first finds lines: a grey input
 * tensor, word detection, and grouping into lines. It then reads them: recognition, splitting
 * cells at table rules, marking word gaps, fitting spaces to ink, and conversion to OcrLine. For
 * narrow images, ocr_image adds a second pass over an enlarged copy, whose line finding overlaps
 * the first pass's reading. Lines that repeat a kept line are dropped, and the result is sorted
 * into reading order.
 */
#include "ocr/service.hpp"

#include <algorithm>
#include <future>
#include <limits>
#include <optional>

#include "layout_analysis.hpp"
#include "ocr/lanczos3.hpp"
#include "ocr/reading_order.hpp"
#include "preprocess.hpp"
#include "recognition.hpp"
#include "table_rules.hpp"
#include "text_items.hpp"
#include "word_gaps.hpp"

namespace murkline {

// If either model fails to build, its error is returned. After that the settings are fixed: greedy
// decoding, no debug output, and the two thresholds ocr_image uses.
Result<OcrPipeline> build_ocr_service(inkscan::Model detection, inkscan::Model recognition) {
    auto det = inkscan::make_detection_model(std::move(detection));
    if (!det) return make_error(det.error());
    auto rec = inkscan::make_recognition_model(std::move(recognition));
    if (!rec) return make_error(rec.error());
    OcrPipeline pipeline;
    pipeline.engine.alphabet = inkscan::default_alphabet();
    pipeline.engine.detection_model = std::move(det).value();
    pipeline.engine.recognition_model = std::move(rec).value();
    pipeline.engine.excluded_classes.reset();
    pipeline.engine.decode_method = inkscan::DecodeMode::greedy();
    pipeline.engine.debug = false;
    pipeline.min_single_pass_width = 1600.0;
    pipeline.duplicate_overlap = 0.7;
    return pipeline;
}

namespace {

// The first half of a pass: the grey image and its text lines.
struct FoundLines {
    inkscan::Tensor grey;
    std::vector<inkscan::TextLine> lines;
};

Result<FoundLines> find_lines(const OcrPipeline& pipeline, const RgbPixmap& image) {
    auto grey = inkscan::prepare_input(image.pixels, image.width, image.height);
    if (!grey) return make_error(grey.error());
    auto words = inkscan::detect_words(pipeline.engine, *grey);
    if (!words) return make_error(words.error());
    FoundLines found;
    // Layout runs only on a non-empty word list; with no words the pass has no lines.
    if (!words->empty()) found.lines = inkscan::layout_text_lines(*words);
    found.grey = std::move(grey).value();
    return found;
}

// The second half: reading the lines.
Result<std::vector<OcrLine>> read_lines(const OcrPipeline& pipeline, const FoundLines& found, double scale,
                                        bool upscaled) {
    // Entries match found.lines by index. An empty entry, or one that to_ocr_line declines, yields
    // no line. Cells are split on a copy, so `found` stays unchanged.
    auto recognized = inkscan::recognize_lines(pipeline.engine, found.grey, found.lines);
    if (!recognized) return make_error(recognized.error());
    std::vector<OcrLine> out;
    for (std::size_t i = 0; i < recognized->size(); ++i) {
        auto& line = (*recognized)[i];
        if (!line) continue;
        inkscan::TextLine cells = found.lines[i];
        inkscan::split_words_at_rules(cells, found.grey);
        inkscan::mark_word_gaps(*line, cells.words);
        inkscan::fit_spaces_to_ink(*line, found.grey);
        if (auto ocr = inkscan::to_ocr_line(*line, scale, upscaled)) out.push_back(std::move(*ocr));
    }
    return out;
}

}  // namespace

// Runs one pass at the given scale, with no enlarged pass and no merging.
Result<std::vector<OcrLine>> recognize(const OcrPipeline& pipeline, const RgbPixmap& image, double scale,
                                       bool upscaled) {
    auto found = find_lines(pipeline, image);
    if (!found) return make_error(found.error());
    return read_lines(pipeline, *found, scale, upscaled);
}

// Two lines repeat each other when their boxes' intersection over union exceeds `overlap`. They
// also do when they share at least half the shorter height and their horizontal overlap exceeds
// `overlap` of their joint width. Boxes (0, 0, 100×20) and (10, 5, 100×30) have an IoU of only
// 1350/3650, about 0.37. Their heights share 15 of 20 and their widths 90 of 110, about 0.82, so
// at 0.7 they count as duplicates.
bool is_duplicate(const OcrLine& a, const OcrLine& b, double overlap) {
    const double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    double iou = 0.0;
    if (right > left && bottom > top) {
        const double inter = (right - left) * (bottom - top);
        const double uni = a.w * a.h + b.w * b.h - inter;
        iou = uni > 0.0 ? inter / uni : 0.0;
    }
    if (iou > overlap) return true;
    const double v = bottom - top;
    const double m = std::min(a.h, b.h);
    if (v > 0.0 && m > 0.0 && v / m >= 0.5) {
        const double o = std::max(right - left, 0.0);
        const double denom = a.w + b.w - o;
        if (o > 0.0 && denom > 0.0 && o / denom > overlap) return true;
    }
    return false;
}

// Keeps every line of `first` in order, then each line of `second` that repeats no line kept so
// far, earlier second-pass lines included.
std::vector<OcrLine> merge_passes(std::vector<OcrLine> first, std::vector<OcrLine> second, double overlap) {
    std::vector<OcrLine> merged = std::move(first);
    merged.reserve(merged.size() + second.size());
    for (auto& candidate : second) {
        const bool repeated = std::any_of(merged.begin(), merged.end(),
                                          [&](const OcrLine& kept) { return is_duplicate(kept, candidate, overlap); });
        if (!repeated) merged.push_back(std::move(candidate));
    }
    return merged;
}

Result<std::vector<OcrLine>> ocr_image(const OcrPipeline& pipeline, const RgbPixmap& image) {
    auto first_found = find_lines(pipeline, image);
    if (!first_found) return make_error(first_found.error());
    // Widths below min_single_pass_width (1600 as built) get the enlarged pass. too_tall refuses
    // heights whose doubling would not fit in 32 bits.
    const bool two_passes = static_cast<double>(image.width) < pipeline.min_single_pass_width;
    const bool too_tall = static_cast<std::uint64_t>(image.height) * 2 > std::numeric_limits<std::uint32_t>::max();

    // Detection runs one network on a fixed-size input and keeps only part
    // of the machine busy, so the enlarged pass finds its lines while the
    // first pass reads its own. Its reading waits for the first pass: the
    // recognition instances are all in use until then. The results and
    // errors are those of the two passes one after the other.
    RgbPixmap enlarged;  // outlives the task that fills it
    std::future<Result<FoundLines>> second_found;
    if (two_passes && !too_tall) {
        // The task takes everything by reference. Every return after this point comes after the
        // get() below, so `enlarged`, `image` and `pipeline` outlive the task.
        second_found = std::async(std::launch::async, [&] {
            enlarged = enlarge_twice_lanczos3(image);
            return find_lines(pipeline, enlarged);
        });
    }
    auto first = read_lines(pipeline, *first_found, 1.0, false);
    *first_found = FoundLines{};  // its tensors are no longer needed
    std::optional<Result<FoundLines>> second;
    // Waits for the enlarged pass before the first pass's error can be returned.
    if (second_found.valid()) second.emplace(second_found.get());
    // The first pass's error wins, as if the passes had run one after the other.
    if (!first) return make_error(first.error());
    std::vector<OcrLine> lines = std::move(first).value();
    if (two_passes) {
        if (too_tall) return make_error("image is too large for the enlarged pass");
        // `second` is always set here, since two_passes holds and too_tall does not.
        if (!*second) return make_error(second->error());
        auto read = read_lines(pipeline, **second, 2.0, true);
        if (!read) return make_error(read.error());
        lines = merge_passes(std::move(lines), std::move(read).value(), pipeline.duplicate_overlap);
    }
    // Sorting follows the merge, so second-pass lines take their place among the first-pass lines.
    sort_reading_order(lines);
    return lines;
}

}  // namespace murkline
