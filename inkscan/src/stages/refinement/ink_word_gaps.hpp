#pragma once
// Spaces from the line image. Inside one detected box (a sentence of a
// proportional font, a table row whose cells the detector joined, the
// dotted leaders of a console listing) the network sometimes reads straight
// across a gap of background without a space; the words then run together,
// and a value that must follow white space (a UNC path, a MAC address after
// `:`) is not found. And in a fixed-width font it reads a space in the blank
// that a narrow glyph (`:`, `-`, `.`, `/`) leaves of its cell, splitting a
// value (`fe80::1`, `amqp://`) in two.
//
// Both are told by the line's own glyph advance, measured from the centres
// of its glyphs' ink: a blank of a whole advance or more is a word gap, on
// any line, since no two glyphs of a word stand that far apart. On a line
// whose glyphs sit in cells of one advance, a space is a whole empty cell:
// one read between glyphs in neighbouring cells goes.
//
// A proportional font's word gap is narrower than an advance, as wide as
// the blank inside words of other fonts, so ink alone cannot tell it there.
// Two things do together. The line's glyphs nearly touch: a proportional
// font's glyphs carry only thin side bearings. And the network itself gave
// the space some weight in the gap: where it read across a word gap, the
// space was mostly its second choice, inside a word it almost never is.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stages/recognition/ctc_decode.hpp"
#include "stages/recognition/line_image.hpp"
#include "stages/recognition/line_records.hpp"
#include "stages/text_parameters.hpp"

namespace inkscan {

// `steps` (the decoded steps of `line`, in time order, each `step_width`
// columns of `image` per time step) with a space step put between every two
// neighbouring characters that are not spaces and whose ink lies at least
// min_word_gap_in_advances of the line's glyph advance apart within the
// columns from the first's step to the second's, or, on a proportional line
// whose glyphs nearly touch, at least min_proportional_word_gap_in_ink_heights
// apart where `scores` (the line's per-step log-probabilities; empty to go
// by the ink alone) give the space at least min_proportional_space_log_prob.
// With `monospace_cells`, on a line whose glyphs sit in cells of one
// advance, the spaces read between two glyphs in neighbouring cells are
// left out. The space starts at the first blank column of that gap, so the
// character before it ends at its own ink. A pixel counts as ink only
// inside the line's polygon, in its band: the line image's fill outside the
// polygon and its margin rows are not the line's. No space goes next to an
// underscore, whose stroke lies below the detected box, or when the
// alphabet has no space.
std::vector<DecodedStep> insert_ink_word_gaps(std::span<const DecodedStep> steps, const ScoreView& scores,
                                              const LineImageView& image, const PreparedLine& line,
                                              std::uint32_t step_width, std::u32string_view alphabet,
                                              bool monospace_cells = true);

}  // namespace inkscan
