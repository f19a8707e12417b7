#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace murkline {

// An axis-aligned box in image pixels, top-left origin.
struct BoxF {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const BoxF&) const = default;
};

// Another reading the recogniser nearly gave one character of a line: the
// bytes [start, end) of its `text` might read `text` instead, which scored
// `gap` (natural-log probability) below the character read.
struct OcrAlternative {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    float gap = 0;
    bool operator==(const OcrAlternative&) const = default;
};

// One recognised text line. `byte_boxes` has exactly one box per byte of the
// UTF-8 `text`, so a byte offset into the text indexes its box.
struct OcrLine {
    std::string text;
    std::vector<BoxF> byte_boxes;
    double x = 0, y = 0, w = 0, h = 0;
    float confidence = 1.0f;
    bool upscaled = false;
    // The characters the recogniser was least sure of, with the reading it
    // ranked next, in byte order, at most one per character; empty when it
    // was sure of every one.
    std::vector<OcrAlternative> alternatives;
};

}  // namespace murkline
