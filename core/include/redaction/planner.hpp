#pragma once
// Turns the OCR lines of one image into planned redaction boxes for a profile:
// private-key blocks spanning several lines are taken whole, every other line
// goes through the profile's detectors, harmless and allowlisted values are
// dropped, nested lower-severity findings give way, and each finding gets a
// padded pixel box and its session pseudonym.

#include <cstddef>
#include <span>
#include <vector>

#include "common/ocr_line.hpp"
#include "detection/profiles.hpp"
#include "detection/registry.hpp"
#include "redaction/redaction.hpp"
#include "redaction/session_mapping.hpp"

namespace murkline {

struct RedactionPlanner {
    DetectorRegistry registry;
    double padding = 3.0;  // pixels added on every side of a box
};

// Records in output order: grouped by line, in the order the lines are given.
// Every record's label is registered in `mapping`. A finding's box (see
// match_box) stops half-way between the middle of its line and the middle of
// a line that lies wholly below or above that middle and overlaps the box
// across, so that the padding never reaches into the text of closely set
// neighbouring lines.
std::vector<Redaction> plan_redactions(const RedactionPlanner& planner, std::span<const OcrLine> lines,
                                       const Profile& profile, SessionMapping& mapping);

// The box of bytes [start, end) of a line: the union of their non-empty byte
// boxes grown by `padding` and rounded outward to whole pixels (left unrounded
// when the padding is 0), or the padded, rounded line box when the range lies
// outside the byte boxes or covers no box with a positive size.
BoxF match_box(const OcrLine& line, std::size_t start, std::size_t end, double padding);

}  // namespace murkline
