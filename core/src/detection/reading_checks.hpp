#pragma once
// What the built-in detector table vouches for when a finding rests on a
// character read as the recogniser's runner-up: the patterns' fixed starts,
// their validators, the base64url form of a JSON object and runs of
// hexadecimal digits. All of it is taken from the table's own patterns and
// validators, so the checks follow the table as it changes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detection/detector.hpp"
#include "detection/kinds.hpp"

namespace murkline {

// A fixed start shorter than this vouches for little: a random token begins
// with one of a few two-character starts too often.
inline constexpr std::size_t min_prefix_length = 3;
// The fixed starts of one pattern are its alternatives multiplied out; a
// pattern with more than this many is taken to have none.
inline constexpr std::size_t max_prefixes_per_pattern = 64;

struct KindChecks {
    std::vector<std::string> prefixes;  // fixed starts of the patterns that report their whole match
    std::vector<std::string> json_prefixes;  // those of them that stand for the opening of a JSON object
    bool validated = false;             // a pattern's matches pass a validator (mod-97, Luhn, address rules ...)
    bool hex_digits = false;            // a pattern reads runs of hexadecimal digits
    bool any() const { return !prefixes.empty() || validated || hex_digits; }
};

// The checks of a kind, from the built-in patterns of that kind.
const KindChecks& checks_of(DetectorKind kind);

// The texts every match of `pattern` starts with, each at least
// min_prefix_length long: the literal characters, escaped punctuation,
// classes of plain characters and groups of such alternatives from its
// start (after a leading look-behind) up to the first element that is
// repeated, optional or not fixed. None for a case-insensitive pattern or
// one whose top level has alternatives.
std::vector<std::string> literal_prefixes(std::string_view pattern);

// The bytes base64url characters stand for, whole bytes only; nothing when
// a character is not of that alphabet.
std::optional<std::string> decode_base64url(std::string_view text);

// Whether the character at byte `at` of `reading`, read first as `read`,
// may be taken as reading[at] for the finding `span` of a detector whose
// kind has `checks`. `at` lies inside `span`. Vouching are:
// - a fixed start that the finding begins with and that covers `at`;
// - a segment of the finding (between dots) that covers `at`, begins with a
//   fixed start standing for the opening of a JSON object, and decodes to
//   printable text of one object;
// - a validator of the kind (which the finding passed), where a digit was
//   taken for a letter, a letter for a digit, or either for another sign:
//   taking one digit for another mends any wrong check digit, and one
//   letter for another makes a host name of many a file name;
// - a pattern of hexadecimal runs, where a character that is no
//   hexadecimal digit was taken for one.
bool vouches_for(const KindChecks& checks, std::string_view reading, MatchSpan span, std::size_t at, char read);

// Whether vouches_for can hold for some finding of the kind on `reading`
// round `at`: the cheap part of it, which needs no finding, to pass over
// readings no finding could be vouched for on.
bool may_vouch_for(const KindChecks& checks, std::string_view reading, std::size_t at, char read);

}  // namespace murkline
