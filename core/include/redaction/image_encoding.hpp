#pragma once
// Turning an image into the bytes of a PNG or a JPEG file, and the error of
// the export path.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/pixmap.hpp"
#include "common/result.hpp"

namespace murkline {

struct ExportError {
    enum class Kind : std::uint8_t { Encode, Io };
    Kind kind = Kind::Encode;
    std::string detail;  // the codec's message, or the I/O error's text

    static ExportError encode(std::string message) { return {Kind::Encode, std::move(message)}; }
    static ExportError io(std::string message) { return {Kind::Io, std::move(message)}; }
    bool operator==(const ExportError&) const = default;
};

// "encode failed: {}" or "io error: {}".
std::string export_error_message(const ExportError& error);

// The integer JPEG quality of a 0..1 quality: limited to 0..1, times 100,
// rounded with halves away from zero, at least 1 (NaN gives 1).
int jpeg_quality_of(double quality);

// PNG (8-bit RGB, adaptive row filters, fast deflate) or, with `as_jpeg`,
// baseline JPEG at the quality. Never writes files.
Result<std::vector<std::uint8_t>, ExportError> encode_image(const RgbPixmap& image, bool as_jpeg, double quality);
Result<std::vector<std::uint8_t>, ExportError> encode_png(const RgbPixmap& image);

}  // namespace murkline
