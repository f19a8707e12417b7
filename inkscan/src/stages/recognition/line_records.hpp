#pragma once
// The records that line recognition passes between its steps: a line made
// ready for the model, the decoder's output for it, and the characters with
// boxes that come out at the end.

#include <cstdint>
#include <optional>
#include <vector>

#include "stages/detection/word_box.hpp"

namespace inkscan {

// A polygon vertex in image pixels.
struct IPoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const IPoint&) const = default;
};

// One line ready for recognition.
struct PreparedLine {
    std::vector<IPoint> polygon;    // along the words' tops left to right, back along their bottoms
    std::size_t line_index = 0;     // position in the list given to recognition
    std::uint32_t target_width = 0; // width of the line image: a multiple of 50, 50 to 2400
    std::int32_t crop_margin = 0;   // image rows taken into the line image above and below the polygon
};

// Lines of one common target width run through the model together.
struct LineBatch {
    std::int32_t width = 0;
    std::vector<PreparedLine> lines;  // 1 to 20
};

// A class read by the CTC decoder and the output time step it was read at.
struct DecodedStep {
    std::uint32_t class_index = 0;  // never 0 (the blank)
    std::uint32_t position = 0;
    // The class of another character the model ranked next below the class
    // read, where it ranked it close (note_runner_ups); 0 for none.
    std::uint32_t runner_up_class = 0;
    float runner_up_gap = 0;  // how far the runner-up's log-probability lay below the class read
    bool operator==(const DecodedStep&) const = default;
};

struct DecodedLine {
    PreparedLine line;
    std::vector<DecodedStep> steps;  // in time order
    std::uint32_t input_width = 0;   // width of the batch tensor, the line's target width
    std::uint32_t step_count = 0;    // output time steps of the model
};

// A recognised code point and its box in image pixels.
struct RecognizedChar {
    char32_t ch = 0;
    PixelRect rect;
    char32_t runner_up = 0;  // the character the model nearly read instead (see DecodedStep), or 0
    float runner_up_gap = 0;
    bool operator==(const RecognizedChar&) const = default;
};

// The characters of one line in time-step order; never empty.
using RecognizedLine = std::vector<RecognizedChar>;

}  // namespace inkscan
