#pragma once
// Spreadsheets and tables draw thin vertical rules between their cells.
// Where the columns are narrow, text detection bridges the padding around a
// rule and boxes two neighbouring cells as one word, and the recogniser
// reads the two cells as one token with no space between them (a UUID
// running straight into the next cell's city name), so neither value can be
// found. Splitting the word at the rule lets the word gaps give the two
// cells a space and their own character boxes.

#include <cstdint>
#include <vector>

#include "stages/layout/layout_analysis.hpp"
#include "runtime/tensor.hpp"
#include "stages/detection/word_box.hpp"
#include "stages/text_parameters.hpp"

namespace inkscan {

// The columns of `rect` (in image pixels) that hold a thin vertical rule:
// a run of at most max_rule_width columns in which every row of the
// rectangle differs from its background, with text ink on both sides of it.
// The rectangle should reach above and below the text's ink, so that no
// glyph spans all of its rows. One column (the run's middle) per rule, left
// to right. `image` is the [channels, height, width] grey image.
std::vector<std::int32_t> rule_columns(const Tensor& image, PixelRect rect);

// Splits every upright word of `line` that a rule crosses into the parts on
// either side of the rule, each ending one pixel short of it. Slanted words
// stay whole.
void split_words_at_rules(TextLine& line, const Tensor& image);

}  // namespace inkscan
