#pragma once
// Settles digits and letters that the recognition network draws alike (0 and
// o or O, 1 and l or I, 5 and s or S ...). In monospace text it often prefers
// the digit by a small margin, reading `x0xb-`, `T0KEN` or `ERR0R`; the word
// around such a character decides between the two when the network barely
// does.

#include <string_view>
#include <vector>

#include "stages/recognition/ctc_decode.hpp"
#include "stages/recognition/line_records.hpp"

namespace inkscan {

// How much less likely, in log-probability at the character's best time step,
// the look-alike may be than the class read for the word to choose it.
inline constexpr float word_lookalike_margin = 6.0f;

// Rereads, in `steps` decoded from `scores`:
// - a digit inside a word of letters, or at the start of one of three or
//   more characters (`x0xb`, `1ogin`), as its look-alike letter: the
//   likelier of those that keep the word in one case pattern (all lower,
//   all upper or capitalised);
// - a letter inside a number (`1o2`) as its look-alike digit;
// each only within `word_lookalike_margin`. A word is a run of ASCII letters
// and digits in which the character is the only digit (or the only letter);
// a run made only of hexadecimal digits stays as read, and so does a digit
// at the end of any other word (`eth0`, `eu1`, `rotate.ps1`). Every choice
// looks at the line as it was read. Class k is alphabet[k - 1]. Which
// reading a token of a given format takes is not settled here: the
// recogniser's runner-up goes with each character for the detectors to
// weigh. The engine's text rule "lookalikes" switches
// this step off.
void settle_lookalikes(std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet);

}  // namespace inkscan
