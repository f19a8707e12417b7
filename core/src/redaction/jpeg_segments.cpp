/*
 * Walks a JPEG header from SOI through SOS, recording each segment's marker, offset and size. It
 * then rebuilds the file with the SOF0 segment moved in front of the first DQT. Segments are
 * copied in the new order, and everything after SOS is appended byte for byte.
 */
#include "redaction/jpeg_segments.hpp"

#include <algorithm>

namespace murkline {
namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kDqt = 0xDB;

}  // namespace

std::optional<std::vector<JpegSegment>> jpeg_header_segments(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != kSoi) return std::nullopt;
    std::vector<JpegSegment> segments{{kSoi, 0, 2}};
    std::size_t at = 2;
    while (true) {
        // Four bytes are needed: 0xFF, the marker and the two-byte length.
        if (at + 4 > jpeg.size() || jpeg[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = jpeg[at + 1];
        // Every marker between SOI and the scan carries a length field.
        if (marker == 0xFF || marker == 0x00 || marker == kSoi || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
            return std::nullopt;
        }
        // The length is big-endian and counts itself but not the marker, so a segment spans 2 +
        // length bytes. Example: FF DB 00 43 is 69 bytes.
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
        segments.push_back({marker, at, 2 + length});
        at += 2 + length;
        // Parsing stops at SOS because entropy-coded data follows it and is not made of segments.
        if (marker == kSos) return segments;
    }
}

std::vector<std::uint8_t> move_frame_header_before_tables(std::vector<std::uint8_t> jpeg) {
    const auto segments = jpeg_header_segments(jpeg);
    if (!segments) return jpeg;
    auto is = [](std::uint8_t m) { return [m](const JpegSegment& s) { return s.marker == m; }; };
    const auto dqt = std::find_if(segments->begin(), segments->end(), is(kDqt));
    const auto sof = std::find_if(segments->begin(), segments->end(), is(kSof0));
    if (dqt == segments->end() || sof == segments->end() || sof < dqt) return jpeg;

    // Example: SOI, APP0, DQT, DQT, SOF0, DHT, SOS becomes SOI, APP0, SOF0, DQT, DQT, DHT, SOS.
    // Segments between the first DQT and SOF0 keep their relative order.
    std::vector<JpegSegment> order(segments->begin(), dqt);
    order.push_back(*sof);
    order.insert(order.end(), dqt, sof);
    order.insert(order.end(), sof + 1, segments->end());

    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size());
    for (const auto& s : order) {
        out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(s.offset),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size));
    }
    const std::size_t scan_data = segments->back().offset + segments->back().size;
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan_data), jpeg.end());
    return out;
}

}  // namespace murkline
