#pragma once
// Settles the recogniser's doubt between look-alike digits and letters (0
// and o or O, 1 and l or I) where the rest of the word leaves only one of
// them possible. The recogniser reads each glyph on its own and often ranks
// the wrong twin first by a small margin: "f0d7ba8a" comes out "fod7ba8a",
// "e1:62" "el:62", "brightwave.io" "brightwave.i0".

#include <string_view>
#include <vector>

#include "stages/recognition/ctc_decode.hpp"
#include "stages/recognition/line_records.hpp"

namespace inkscan {

// How far, in log-probability, the twin may score below the character read
// and still take its place where the shape of the word asks for it ...
inline constexpr float lookalike_margin = 3.0f;
// ... and where, besides, a check digit confirms it.
inline constexpr float checked_lookalike_margin = 6.0f;

// Notes in every step that read 0, o, O, 1, l or I the twin of the other
// kind (a letter for a digit, a digit for a letter; of two letters the
// higher scoring) when it scores within checked_lookalike_margin of the
// class read at that step of `scores`, and by how much it fell short.
// Class c stands for alphabet[c - 1].
void note_lookalike_twins(std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet);

// Puts the noted twin in place of the character in three kinds of word,
// which the line's spaces delimit; the first two take twins that fell short
// by at most lookalike_margin, the third by at most checked_lookalike_margin:
// - a hexadecimal word: a run of letters, digits, ':' and '-' with at least
//   eight letters and digits, two of them digits 2 to 9, and no letter
//   beyond a to f but o, O, l and I, which become their digit twins;
// - the last label of a dotted name (a run of letters, digits, '.' and '-'
//   whose label before the last holds a letter): two or more letters, 0s
//   and 1s, at least one of them a letter, whose 0s and 1s become their
//   letter twins;
// - a word shaped like an international bank account number (15 to 34
//   capital letters and digits, two letters, two digits, then the rest)
//   whose mod-97 check fails as read: the fewest twins, capital letters for
//   letters, that give it the shape and pass the check, taking at most two
//   beyond those its shape demands, among at most six noted twins.
void settle_lookalikes(RecognizedLine& chars);

}  // namespace inkscan
