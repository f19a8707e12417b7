#include "ocr/service.hpp"

#include <algorithm>
#include <future>
#include <limits>
#include <optional>

#include "lanczos3.hpp"
#include "reading_order.hpp"

namespace murkline {

Result<OcrPipeline> build_ocr_service(inkscan::Model detection, inkscan::Model recognition) {
    auto reader = inkscan::TextReader::build(std::move(detection), std::move(recognition));
    if (!reader) return make_error(reader.error());
    return OcrPipeline{std::move(reader).value()};
}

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
    auto first_found = pipeline.reader.find_lines(image);
    if (!first_found) return make_error(first_found.error());
    const bool two_passes = pipeline.reader.rules().on(inkscan::TextRule::enlarge_small_text) &&
                            static_cast<double>(image.width) < pipeline.min_single_pass_width;
    const bool too_tall = static_cast<std::uint64_t>(image.height) * 2 > std::numeric_limits<std::uint32_t>::max();

    // Detection runs one network on a fixed-size input and keeps only part
    // of the machine busy, so the enlarged pass finds its lines while the
    // first pass reads its own. Its reading waits for the first pass: the
    // recognition instances are all in use until then. The results and
    // errors are those of the two passes one after the other.
    RgbPixmap enlarged;  // outlives the task that fills it
    std::future<Result<inkscan::FoundLines>> second_found;
    if (two_passes && !too_tall) {
        second_found = std::async(std::launch::async, [&] {
            enlarged = enlarge_twice_lanczos3(image);
            return pipeline.reader.find_lines(enlarged);
        });
    }
    auto first = pipeline.reader.read_lines(*first_found, 1.0, false);
    *first_found = inkscan::FoundLines{};  // its tensors are no longer needed
    std::optional<Result<inkscan::FoundLines>> second;
    if (second_found.valid()) second.emplace(second_found.get());
    if (!first) return make_error(first.error());
    std::vector<OcrLine> lines = std::move(first).value();
    if (two_passes) {
        if (too_tall) return make_error("image is too large for the enlarged pass");
        if (!*second) return make_error(second->error());
        auto read = pipeline.reader.read_lines(**second, 2.0, true);
        if (!read) return make_error(read.error());
        lines = merge_passes(std::move(lines), std::move(read).value(), pipeline.duplicate_overlap);
    }
    sort_reading_order(lines);
    return lines;
}

}  // namespace murkline
