#pragma once
// Turns one recognised line of the engine into the system's OcrLine: spaces
// that sit in narrow gaps are dropped, every byte of the text gets its
// character's box, and all boxes are scaled back to the caller's image.

#include <optional>

#include "common/ocr_line.hpp"
#include "stages/recognition/line_records.hpp"

namespace inkscan {

// The spaces are judged against the median width of the line's other
// characters: a space between two letters, digits or plus signs closer than
// half of it goes, one next to any other character closer than 0.6 of it.
// Every character that carries a runner-up gives the line an alternative
// over its bytes. Nothing for a line whose text would be empty or only white
// space.
// `scale` is how much larger the engine's image was than the caller's.
std::optional<murkline::OcrLine> to_ocr_line(const RecognizedLine& line, double scale, bool upscaled);

}  // namespace inkscan
