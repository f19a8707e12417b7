#pragma once
// A second chance for a detector on the characters the recogniser doubted.
// Where a token as read escapes a detector, the token is read again with a
// few of its characters taken as the recogniser's runner-up (smallest score
// gap first), and a finding on that reading is kept only where the detector
// table itself vouches for every changed character: a check digit, a fixed
// start of the pattern, an encoded JSON segment or a run of hexadecimal
// digits (reading_checks.hpp). A finding's span is in bytes of the line's
// own text, so its box comes from the characters on the image.

#include <span>
#include <string>
#include <vector>

#include "common/ocr_line.hpp"
#include "detection/detector.hpp"

namespace murkline {

// How far below the character read, in log-probability, a runner-up may
// score and still be tried: a look-alike the recogniser got wrong is often
// still ranked within a few hundred times of the character read (e^6 is
// about 400); rivals further down it ranked plainly lower. The engine carries runner-ups a little
// further (inkscan's max_runner_up_gap), so this one decides.
inline constexpr float max_swap_gap = 6.0f;
// Characters taken as their runner-up in one reading: a look-alike or two in
// a token; more would let a check digit or a hexadecimal run vouch for a
// reading the image does not show.
inline constexpr std::size_t max_swaps_per_reading = 2;
// Doubtful characters of a token that readings are made from, the closest
// first: their pairs bound the readings of a token.
inline constexpr std::size_t max_doubts_per_token = 6;
// Tokens of a line given a second chance, in line order: bounds the work of
// a line of many doubtful tokens.
inline constexpr std::size_t max_tokens_per_line = 16;

// A finding on another reading of a line.
struct SecondReadingMatch {
    std::size_t detector = 0;  // index into the detectors given
    MatchSpan span;            // bytes of the line's text, the same in `reading`
    std::string reading;       // the line's text with the runner-ups taken
};

// The findings of `detectors` on readings of `line` that change characters
// within the alternatives' bytes, none overlapping what the same detector
// found on the text as read (`primary`, one list per detector). Each is
// vouched for by its detector's kind in the built-in table, or holds such a
// finding of another detector on the same reading (an e-mail address round
// a host name). Empty when the switch below is off.
std::vector<SecondReadingMatch> second_reading_matches(std::span<const Detector* const> detectors,
                                                       const OcrLine& line,
                                                       std::span<const std::vector<MatchSpan>> primary);

// Turns the second chance on (the default) or off for the whole process;
// the accuracy tool measures with it off.
void set_second_readings(bool enabled);
bool second_readings_enabled();

}  // namespace murkline
