#pragma once
// The OCR service: the Inkscan engine with the two-pass policy. Images
// narrower than 1600 px are read a second time at twice the size, and the
// lines of that pass fill in what the first one missed.

#include <vector>

#include "common/ocr_line.hpp"
#include "common/pixmap.hpp"
#include "common/result.hpp"
#include "inkscan/model.hpp"
#include "inkscan/reader.hpp"

namespace murkline {

struct OcrPipeline {
    inkscan::TextReader reader;
    double min_single_pass_width = 1600.0;  // narrower images get the enlarged pass
    double duplicate_overlap = 0.7;         // overlap above which an enlarged-pass line is a duplicate
};

// Builds the service from the two loaded models. Fails with "model has no
// inputs", "model does not specify expected input shape", "failed to get
// model dims" (detection), "recognition model has no inputs", "recognition
// model does not specify input shape", "recognition model has no outputs",
// or the line-height error of a recognition input that cannot be used.
Result<OcrPipeline> build_ocr_service(inkscan::Model detection, inkscan::Model recognition);

// The image's text lines in reading order, boxes in the image's pixels.
Result<std::vector<OcrLine>> ocr_image(const OcrPipeline& pipeline, const RgbPixmap& image);

// One pass of the engine over `image`, which is `scale` times the size of
// the caller's image; every line is marked `upscaled` as given.
Result<std::vector<OcrLine>> recognize(const OcrPipeline& pipeline, const RgbPixmap& image, double scale,
                                       bool upscaled);

// Whether `candidate` (of the enlarged pass) repeats `kept`: intersection
// over union above `overlap`, or lines overlapping by at least half the
// smaller height whose horizontal overlap ratio is above `overlap`.
bool is_duplicate(const OcrLine& kept, const OcrLine& candidate, double overlap);

// The first pass's lines, then each second-pass line that duplicates none
// of the lines kept so far.
std::vector<OcrLine> merge_passes(std::vector<OcrLine> first, std::vector<OcrLine> second, double overlap);

}  // namespace murkline
