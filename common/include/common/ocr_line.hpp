#pragma once
#include <string>
#include <vector>

namespace murkline {

// An axis-aligned box in image pixels, top-left origin.
struct BoxF {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const BoxF&) const = default;
};

// One recognised text line. `byte_boxes` has exactly one box per byte of the
// UTF-8 `text`, so a byte offset into the text indexes its box.
struct OcrLine {
    std::string text;
    std::vector<BoxF> byte_boxes;
    double x = 0, y = 0, w = 0, h = 0;
    float confidence = 1.0f;
    bool upscaled = false;
};

}  // namespace murkline
