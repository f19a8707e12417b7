#pragma once
// Puts the gaps between a line's detected words into its characters: the
// recogniser often reads straight across a gap of background without a
// space, and the character before the gap then reaches over it to the next
// word's first glyph.

#include <span>

#include "runtime/tensor.hpp"
#include "stages/recognition/line_records.hpp"
#include "stages/detection/word_box.hpp"

namespace inkscan {

// For every gap of background between neighbouring `words` of the line
// (their bounding rectangles apart, in the line's order) that falls between
// two characters of `chars` (by where their boxes start): the character
// before the gap ends at its word's right edge, and a space spans the gap:
// the space the recogniser read there, or a new one when it read none.
// Boxes keep following the line's polygon vertically.
void mark_word_gaps(RecognizedLine& chars, std::span<const WordBox> words);

// Measures every space the line holds against the image: the space spans
// the widest run of columns without ink between the characters around it
// (in the middle half of their height, clear of underlines and of
// neighbouring lines), and those characters end and start at that run.
// Boxes made from the decoder's time steps abut, so without this the gap
// before and after a space is only the width of the space's own step; with
// it, a space the recogniser read where the glyphs touch or nearly touch
// (after the colons of `18:cb:a4`) has no gap, and a real one keeps its
// full width. `image` is the [channels, height, width] grey image the line
// was read from.
void fit_spaces_to_ink(RecognizedLine& chars, const Tensor& image);

// Widens the line's first and last glyphs over ink that runs on past their
// boxes: the detected word box can start inside the first glyph (the left
// stem of an "m") and the recogniser's time steps do not mark where a
// glyph's ink begins, so the ends of a value at the start or end of a line
// would stay partly uncovered. A glyph reaches at most its own width further,
// up to the last ink column before two blank ones, in the middle half of its
// height.
void reach_line_ends_to_ink(RecognizedLine& chars, const Tensor& image);

}  // namespace inkscan
