#pragma once
// Marker segments of a JPEG file, for putting the frame header before the
// quantisation tables.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace murkline {

struct JpegSegment {
    std::uint8_t marker = 0;  // the byte after 0xFF
    std::size_t offset = 0;   // of the 0xFF byte
    std::size_t size = 0;     // marker, length field and payload
};

// The segments from SOI up to and including SOS; none when the bytes are not
// a well-formed JPEG header.
std::optional<std::vector<JpegSegment>> jpeg_header_segments(std::span<const std::uint8_t> jpeg);

// Moves the SOF0 segment in front of the first DQT segment, leaving every
// other segment and the entropy-coded data as they were. Bytes that do not
// parse, or have no such pair, come back unchanged.
std::vector<std::uint8_t> move_frame_header_before_tables(std::vector<std::uint8_t> jpeg);

}  // namespace murkline
