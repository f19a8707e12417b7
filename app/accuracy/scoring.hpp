#pragma once
// Scores one redacted screen against its ground truth.
//
// Ink: the pixels of a box that stand out from the box's local background
// (the most common colour of the box and a 2-pixel ring around it) by at
// least half the box's strongest contrast (and at least 32 levels), so the
// faint anti-aliasing fringe does not count. A pixel is changed when the
// burned image differs from the original there.
//
// - A value is covered when every ink pixel of all its boxes is changed.
// - Over-redaction: changed share of the ink of text lines outside every
//   planted value's boxes.
// - A look-alike is touched when more than 5 % of its ink is changed.
// - Character errors: each character the OCR read goes to the truth line whose
//   box holds its box's centre (a space sits midway between its neighbours);
//   the characters of one truth line, ordered left to right, form its reading,
//   compared with the truth by edit distance over code points after runs of
//   white space are made one space and both ends trimmed. A character that
//   lands in no truth line counts as one inserted character.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "common/ocr_line.hpp"
#include "common/pixmap.hpp"
#include "corpus.hpp"
#include "detection/profiles.hpp"

namespace murkline::accuracy {

struct InkCount {
    std::size_t ink = 0;
    std::size_t changed = 0;
    void add(const InkCount& other) {
        ink += other.ink;
        changed += other.changed;
    }
};

// Ink of one box of `original` and how much of it `burned` changed.
InkCount ink_in_box(const RgbPixmap& original, const RgbPixmap& burned, const TruthBox& box);

// Whether a profile is meant to redact the value: its kind is enabled, and an
// IPv4 address in a private range only when the profile redacts those.
bool expected_under(const Profile& profile, const TruthValue& value);

struct ValueScore {
    bool expected = false;
    InkCount ink;
    bool covered = false;
};

struct CharErrors {
    std::size_t edits = 0;
    std::size_t truth_chars = 0;
};

CharErrors character_errors(const std::vector<TruthLine>& truth, const std::vector<OcrLine>& ocr);

struct SceneScore {
    std::vector<ValueScore> values;  // one per truth value, in order
    InkCount other_text;             // ink of text that holds no value
    std::vector<std::size_t> touched_lookalikes;  // indices into the scene's look-alikes
};

// Sizes of `original` and `burned` must match the scene's.
SceneScore score_burn(const Scene& scene, const RgbPixmap& original, const RgbPixmap& burned,
                      const Profile& profile);

struct KindTally {
    std::size_t expected = 0;
    std::size_t covered = 0;
    double ink_share_sum = 0;  // sum of each value's changed share of ink
};

// Figures summed over scenes.
struct Summary {
    std::map<std::string, KindTally> kinds;
    std::size_t expected = 0;
    std::size_t covered = 0;
    double ink_share_sum = 0;
    InkCount other_text;
    std::size_t lookalikes = 0;
    std::size_t lookalikes_touched = 0;
    CharErrors chars;

    void add(const Scene& scene, const SceneScore& score);
    void add(const CharErrors& errors);
    double recall() const;            // covered / expected
    double mean_ink_share() const;    // mean changed share of a value's ink
    double over_redaction() const;    // changed / ink of text without values
    double char_error_rate() const;   // edits / truth characters
};

}  // namespace murkline::accuracy
