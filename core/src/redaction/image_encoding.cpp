#include "redaction/image_encoding.hpp"

#include <algorithm>

#include "common/numeric.hpp"
#include "redaction/jpeg_segments.hpp"
#include "redaction/jpeg_writer.hpp"
#include "redaction/png_writer.hpp"

namespace murkline {

std::string export_error_message(const ExportError& error) {
    switch (error.kind) {
        case ExportError::Kind::Encode: return "encode failed: " + error.detail;
        case ExportError::Kind::Io: return "io error: " + error.detail;
    }
    return error.detail;
}

int jpeg_quality_of(double quality) {
    // NaN passes through the clamp and rounds to 0, so it ends at 1 as well.
    const double limited = quality < 0.0 ? 0.0 : (quality > 1.0 ? 1.0 : quality);
    const auto q = saturating_round<std::uint8_t>(limited * 100.0);
    return std::clamp<int>(q, 1, 100);
}

Result<std::vector<std::uint8_t>, ExportError> encode_png(const RgbPixmap& image) {
    auto bytes = write_png_rgb8(image.pixels, image.width, image.height);
    if (!bytes) return ExportError::encode(bytes.error());
    return std::move(bytes).value();
}

Result<std::vector<std::uint8_t>, ExportError> encode_image(const RgbPixmap& image, bool as_jpeg, double quality) {
    if (!as_jpeg) return encode_png(image);
    auto bytes = write_jpeg_rgb8(image.pixels, image.width, image.height, jpeg_quality_of(quality));
    if (!bytes) return ExportError::encode(bytes.error());
    // The codec writes the quantisation tables ahead of the frame header;
    // exported files carry the frame header first.
    return move_frame_header_before_tables(std::move(bytes).value());
}

}  // namespace murkline
