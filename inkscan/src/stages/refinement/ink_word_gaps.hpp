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
//
// A proportional font's word gap is narrower (0.2-0.5 ink heights), as wide
// as the blank a fixed-width font leaves around its narrow glyphs, so ink
// alone cannot tell it there. Two things do together. The line's glyphs
// nearly touch: a proportional font's glyphs carry only thin side bearings,
// while a fixed-width font's are narrower than their cells and seldom come
// as close. And the network itself gave the space some weight in the gap:
// where it read across a word gap, the space was mostly its second choice,
// inside a word it almost never is.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stages/recognition/ctc_decode.hpp"
#include "stages/recognition/line_image.hpp"
#include "stages/recognition/line_records.hpp"

namespace inkscan {

// The blank between two characters' ink that is a word gap, in heights of
// the line's ink (from its highest to its lowest inked row).
inline constexpr float min_word_gap_in_ink_heights = 0.65f;

// A line's glyphs nearly touch when at least this share of its neighbouring
// characters, and at least proportional_min_pairs of them, leave no more
// than proportional_touch_in_ink_heights of blank between their ink.
inline constexpr float proportional_touch_in_ink_heights = 0.06f;
inline constexpr float proportional_touching_share = 0.3f;
inline constexpr std::size_t proportional_min_pairs = 6;
// On such a line, the blank between two characters' ink that is a word gap
// when the space class scores at least min_proportional_space_log_prob
// (5 %) at one of the steps from the first character's to the second's.
inline constexpr float min_proportional_word_gap_in_ink_heights = 0.2f;
inline constexpr float min_proportional_space_log_prob = -3.0f;

// `steps` (the decoded steps of `line`, in time order, each `step_width`
// columns of `image` per time step) with a space step put between every two
// neighbouring characters that are not spaces and whose ink lies at least
// min_word_gap_in_ink_heights apart within the columns from the first's
// step to the second's, or, on a line whose glyphs nearly touch, at least
// min_proportional_word_gap_in_ink_heights apart where `scores` (the line's
// per-step log-probabilities; empty to go by the ink alone) give the space
// at least min_proportional_space_log_prob. The space starts at the first
// blank column of that gap, so the character before it ends at its own
// ink. A pixel counts as ink only inside the line's polygon, in its band:
// the line image's fill outside the polygon and its margin rows are not the
// line's. No space goes next to an underscore, whose stroke lies below the
// detected box, or when the alphabet has no space.
std::vector<DecodedStep> insert_ink_word_gaps(std::span<const DecodedStep> steps, const ScoreView& scores,
                                              const LineImageView& image, const PreparedLine& line,
                                              std::uint32_t step_width, std::u32string_view alphabet);

}  // namespace inkscan
