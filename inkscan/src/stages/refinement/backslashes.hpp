#pragma once
// Recovers backslashes that the network read as upright strokes. Trained on
// text with few backslashes, the network often reads the `\\` that opens a
// network path as `Il`, `\I` or `l\`, and a lone `\` between two letters as
// `l`: the scores rank the backslash close behind those look-alikes, but
// behind them. The ink tells the two apart where the scores cannot: an I, l,
// | or 1 is an upright stroke, a backslash one thin stroke that runs from
// the top of the line to its bottom leaning right as it goes down. Upright
// fonts have no other glyph like it, and italic ones lean the other way.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stages/recognition/ctc_decode.hpp"
#include "stages/refinement/repeated_glyphs.hpp"
#include "stages/text_parameters.hpp"

namespace inkscan {

// The greedy runs of one line (in time order, `step_width` columns of
// `image` per time step, `scores` the line's class scores) with every run of
// consecutive upright look-alikes of a backslash (I, l, |, 1, i, !, / or a
// backslash itself) that lies over a sequence of backslash strokes and
// nothing else replaced by one backslash per stroke. Without a backslash in
// `alphabet` the runs come back as they are.
std::vector<StepRun> recover_backslashes(std::span<const StepRun> runs, const ScoreView& scores,
                                         const LineImageView& image, std::uint32_t step_width,
                                         std::u32string_view alphabet);

}  // namespace inkscan
