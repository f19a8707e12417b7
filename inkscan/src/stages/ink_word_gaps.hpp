#pragma once
// Spaces the recogniser did not read where the line image plainly shows a
// word gap. Inside one detected box (a sentence of a proportional font, a
// table row whose cells the detector joined, the dotted leaders of a
// console listing) the network sometimes reads straight across a gap of
// background without a space; the words then run together, and a value
// that must follow white space (a UNC path, a MAC address after `:`) is not
// found. Blank columns between two glyphs' ink, measured against the height
// of the line's ink, tell a word gap from the gaps inside a word: in the
// screens measured, no two glyphs of one word, not even a fixed-width
// font's narrow punctuation in its wide cells (`::`), stood more than 0.57
// ink heights apart.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stages/line_image.hpp"
#include "stages/line_records.hpp"

namespace inkscan {

// The blank between two characters' ink that is a word gap, in heights of
// the line's ink (from its highest to its lowest inked row).
inline constexpr float min_word_gap_in_ink_heights = 0.65f;

// `steps` (the decoded steps of `line`, in time order, each `step_width`
// columns of `image` per time step) with a space step put between every two
// neighbouring characters that are not spaces and whose ink lies at least
// min_word_gap_in_ink_heights apart within the columns from the first's
// step to the second's. The space starts at the first blank column of that
// gap, so the character before it ends at its own ink. A pixel counts as
// ink only inside the line's polygon, in its band: the line image's fill
// outside the polygon and its margin rows are not the line's. No space goes
// next to an underscore, whose stroke lies below the detected box, or when
// the alphabet has no space.
std::vector<DecodedStep> insert_ink_word_gaps(std::span<const DecodedStep> steps, const LineImageView& image,
                                              const PreparedLine& line, std::uint32_t step_width,
                                              std::u32string_view alphabet);

}  // namespace inkscan
