#pragma once
// Recovers characters that CTC decoding merged. The decoder gives two equal
// characters in a row only when the network puts a blank step between them,
// and narrow glyphs set close together (the colons of an IPv6 `::`, the
// backslashes of `\\`, a proportional font's `ll`) often get no such step:
// the network reads one long run of the character over both. The line image
// shows what the scores hide: the run covers two glyphs with background
// between them, and the two look the same. Where it does, the run stands
// for as many characters as it covers glyphs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stages/recognition/ctc_decode.hpp"
#include "stages/recognition/line_image.hpp"
#include "stages/recognition/line_records.hpp"
#include "stages/text_parameters.hpp"

namespace inkscan {

// The steps of `runs` (the greedy runs of one line, in time order, each
// `step_width` columns of `image` per time step): one step per run, except
// that a run over which the image shows two or more separate copies of one
// glyph, each nearer to it than to any other run, gives one step per copy.
// The copies after the first start at the time step of their ink (never
// before the copy before them, never at or past the next run). Runs of a
// space or of a character whose glyph is itself two separate marks (`"`)
// are never split.
std::vector<DecodedStep> split_repeated_glyphs(std::span<const StepRun> runs, const LineImageView& image,
                                               std::uint32_t step_width, std::u32string_view alphabet);

}  // namespace inkscan
