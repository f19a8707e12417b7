#pragma once
// Puts the gaps between a line's detected words into its characters: the
// recogniser often reads straight across a gap of background without a
// space, and the character before the gap then reaches over it to the next
// word's first glyph.

#include <span>

#include "line_records.hpp"
#include "word_box.hpp"

namespace inkscan {

// For every gap of background between neighbouring `words` of the line
// (their bounding rectangles apart, in the line's order) that falls between
// two characters of `chars` (by where their boxes start): the character
// before the gap ends at its word's right edge, and a space spans the gap:
// the space the recogniser read there, or a new one when it read none.
// Boxes keep following the line's polygon vertically.
void mark_word_gaps(RecognizedLine& chars, std::span<const WordBox> words);

}  // namespace inkscan
