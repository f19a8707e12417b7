#pragma once
// Every threshold of the text rules the engine applies on top of its two
// networks, in one place. Each is relative to something the line itself
// shows (its ink height, its glyph advance, its background) or to the grey
// range, so that it holds for any renderer, font and size; the reason sits
// with each. Grey values run from -0.5 (black) to 0.5 (white).

#include <cstddef>
#include <cstdint>

namespace inkscan {

// --- Ink ------------------------------------------------------------------

// A pixel is ink when it differs from the background by this much: strokes
// of text lie above it, anti-aliased fringes below.
inline constexpr float ink_contrast = 0.25f;

// On a noisy background (a recompressed screenshot's ringing around its
// glyphs) ink stands out by this many times the background's own spread
// (its median distance from the background grey) as well: ringing lies
// within a few spreads, glyph strokes far beyond.
inline constexpr float min_ink_over_noise = 6.0f;

// --- Line images ----------------------------------------------------------

// Background kept above and below the ink of a line image, in ink heights:
// the network learnt from lines with a margin of background around them.
inline constexpr float min_crop_margin_in_ink_heights = 0.25f;

// --- Layout ---------------------------------------------------------------

// A gap between two words of a line wider than this many heights of the
// smaller word cuts the line: word spacing stays far below it, table
// columns, gutters and tab strips far above.
inline constexpr float max_word_gap_in_heights = 1.5f;

// --- Table rules ----------------------------------------------------------

// A cell rule is at most this many pixels wide: thicker strokes are glyphs.
inline constexpr std::int32_t max_rule_width = 3;
// A rule differs from the background by this much: a light grey grid does,
// paper noise does not.
inline constexpr float rule_contrast = 0.04f;

// --- Backslashes ----------------------------------------------------------

// A backslash leans at least this many columns right per row down; upright
// strokes lean none, an italic font's lean left.
inline constexpr float min_backslash_lean = 0.2f;
// A backslash stroke spans at least this share of the line's band: shorter
// slanted strokes are parts of other glyphs.
inline constexpr float min_backslash_height = 0.5f;
// The network gives a backslash at least this log-probability where its
// stroke is read: the ink corrects the ranking, it does not bring in a
// character the network never considered.
inline constexpr float min_backslash_log_prob = -8.0f;

// --- Repeated glyphs ------------------------------------------------------

// Two glyphs are copies of one character when their ink differs by at most
// this share of it at their best alignment: different glyphs differ by far
// more, copies only by anti-aliasing.
inline constexpr float max_copy_difference = 0.3f;

// --- Word gaps from the ink -----------------------------------------------

// A blank between two glyphs' ink at least this many of the line's glyph
// advances wide is a word gap: inside a word the blank is the glyphs' side
// bearings, or on a fixed-width line what a narrow glyph leaves of its
// cell, always less than one whole advance.
inline constexpr float min_word_gap_in_advances = 1.0f;

// A line is set in a fixed-width font when the centres of its glyphs' ink
// lie on a grid of one advance: at least monospace_min_pairs neighbouring
// glyphs, and this share of them, no further from a whole number of
// advances apart than monospace_grid_tolerance of an advance. A
// proportional font's glyphs are of many widths and fit no such grid.
inline constexpr std::size_t monospace_min_pairs = 3;
inline constexpr float monospace_fit_share = 0.9f;
inline constexpr float monospace_grid_tolerance = 0.12f;

// A line with fewer glyphs than that to measure is taken to advance this
// many ink heights a glyph: text fonts advance by a half to two thirds of
// the height from their ascenders to their descenders.
inline constexpr float fallback_advance_in_ink_heights = 0.65f;

// A line's glyphs nearly touch when at least this share of its neighbouring
// characters, and at least proportional_min_pairs of them, leave no more
// than proportional_touch_in_ink_heights of blank between their ink: a
// proportional font's thin side bearings.
inline constexpr float proportional_touch_in_ink_heights = 0.06f;
inline constexpr float proportional_touching_share = 0.3f;
inline constexpr std::size_t proportional_min_pairs = 6;
// On such a line a blank this many ink heights wide is a word gap where the
// network gave the space some weight (5 %): it mostly ranks the space second
// where it read across a word gap, almost never inside a word.
inline constexpr float min_proportional_word_gap_in_ink_heights = 0.2f;
inline constexpr float min_proportional_space_log_prob = -3.0f;

}  // namespace inkscan
