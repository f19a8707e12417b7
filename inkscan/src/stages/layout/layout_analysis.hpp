#pragma once
// Layout analysis: chains word boxes into text lines without crossing a
// column separator, orders the lines by their vertical centre and groups
// lines lying under each other into blocks without crossing a block
// separator. The result is the order in which lines are recognised.

#include <vector>

#include "stages/detection/word_box.hpp"
#include "stages/text_parameters.hpp"

namespace inkscan {

// A separator (or any) segment from (x0, y0) to (x1, y1).
struct Segment {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    friend bool operator==(const Segment&, const Segment&) = default;
};

// A text line: its words from left to right; never empty.
struct TextLine {
    std::vector<WordBox> words;
};

// Whether segment p and segment a cross. Parallel segments never cross,
// even when they overlap; touching at an end point counts as crossing.
bool segments_cross(const Segment& p, const Segment& a);

// Chains the words into lines, left to right, never along a segment that
// crosses one of `separators`. Lines come in the order they were started.
std::vector<TextLine> assemble_text_lines(const std::vector<WordBox>& words, const std::vector<Segment>& separators);

// Cuts every line where the gap between the bounding rectangles of two
// neighbouring words is wider than max_word_gap_in_heights times the
// smaller word's height, so that texts standing apart on the screen are
// read as lines of their own. The pieces take the place of their line, in
// order.
std::vector<TextLine> cut_lines_at_wide_gaps(std::vector<TextLine> lines);

// The key lines are ordered by: the mean vertical centre of the bounding
// rectangles of the first and last word, truncated to an integer.
int line_centre_key(const TextLine& line);

// True when `a` goes before `b`: a smaller line_centre_key.
bool line_centre_order(const TextLine& a, const TextLine& b);

// Sorts lines stably by line_centre_order.
void sort_lines_by_centre(std::vector<TextLine>& lines);

// Groups lines (given in line_centre_order) into blocks of lines that
// overlap horizontally one after the other, never across one of the
// horizontal `separators`, and returns the lines block by block.
std::vector<TextLine> group_lines_into_blocks(std::vector<TextLine> lines, const std::vector<Segment>& separators);

// The whole layout stage on the words of one image: separators, lines cut
// at wide gaps, centre order and blocks. No words, no lines.
std::vector<TextLine> layout_text_lines(const std::vector<WordBox>& words);

}  // namespace inkscan
