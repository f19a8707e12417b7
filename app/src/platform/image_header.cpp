/*
 * Parses just enough of a PNG, JPEG or BMP header to learn the declared width, height and bytes
 * per decoded pixel, and rejects bytes whose signature does not match the format.
 * read_image_header picks the parser for the format. The byte helpers read big-endian integers for
 * PNG and JPEG and little-endian ones for BMP, and each caller checks the buffer length before
 * calling them.
 */
#include "platform/image_header.hpp"

#include <cstdlib>

namespace murkline::app {

namespace {

// `at + 3` must be inside `b`; indexing is unchecked. The unsigned char cast keeps bytes of 0x80
// and above from sign-extending.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(b[at + 3])};
}
std::uint32_t be16(std::string_view b, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(b[at])} << 8) |
           std::uint32_t{static_cast<unsigned char>(b[at + 1])};
}
std::uint32_t le32(std::string_view b, std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(b[at])} |
           (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 3])} << 24);
}
std::uint32_t le16(std::string_view b, std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(b[at])} |
           (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8);
}

Result<ImageHeader> png_header(std::string_view b) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (b.size() < 8 || b.substr(0, 8) != signature) return make_error("the file is not a PNG image");
    // 33 bytes cover the 8-byte signature, the 4-byte chunk length, the 4-byte chunk type, 13
    // bytes of header data and a 4-byte CRC. Width sits at offset 16, height at 20, bit depth at
    // 24 and colour type at 25.
    if (b.size() < 33 || b.substr(12, 4) != "IHDR") return make_error("the PNG header is truncated or missing");
    ImageHeader h;
    h.width = be32(b, 16);
    h.height = be32(b, 20);
    const unsigned depth = static_cast<unsigned char>(b[24]);
    const unsigned colour = static_cast<unsigned char>(b[25]);
    unsigned channels = 0;
    switch (colour) {
        case 0: channels = 1; break;
        case 2: channels = 3; break;
        case 3: channels = 4; break;  // palette entries expand to RGB(A)
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return make_error("the PNG colour type is invalid");
    }
    // A 16-bit RGBA image gives 4 * 2 = 8 bytes per pixel. Any other depth counts as 1 byte per
    // sample.
    h.bytes_per_pixel = channels * (depth == 16 ? 2 : 1);
    return h;
}

Result<ImageHeader> jpeg_header(std::string_view b) {
    if (b.size() < 3 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8) {
        return make_error("the file is not a JPEG image");
    }
    std::size_t at = 2;
    // Each pass needs four bytes: 0xFF, the marker byte and a two-byte length.
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return make_error("the JPEG marker structure is corrupt");
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        // The pointer moves one byte, so the next pass reads the second 0xFF as the start of the
        // marker.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // These markers carry no length field, so only their two bytes are stepped over.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image or start of scan before any frame
        const std::uint32_t length = be16(b, at + 2);
        // The length counts its own two bytes, so anything below 2 is malformed.
        if (length < 2) return make_error("the JPEG marker structure is corrupt");
        // This is the range of frame-header markers, minus the three codes in it that are not
        // frames.
        const bool is_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (is_frame) {
            // The frame needs bytes up to at + 9, where the component count is. Height comes
            // before width in the frame.
            if (at + 10 > b.size()) break;
            ImageHeader h;
            h.height = be16(b, at + 5);
            h.width = be16(b, at + 7);
            const unsigned components = static_cast<unsigned char>(b[at + 9]);
            // One- or two-component images are counted as 3 bytes, because the decoder replicates
            // grey into RGB.
            h.bytes_per_pixel = components < 3 ? 3 : components;
            return h;
        }
        // Skips the two marker bytes plus the segment, whose length includes its own length field.
        at += 2 + length;
    }
    return make_error("the JPEG data ends before its frame header");
}

Result<ImageHeader> bmp_header(std::string_view b) {
    if (b.size() < 2 || b.substr(0, 2) != "BM") return make_error("the file is not a BMP image");
    if (b.size() < 26) return make_error("the BMP header is truncated");
    const std::uint32_t info_size = le32(b, 14);
    ImageHeader h;
    // A 12-byte info header stores 16-bit sizes. Headers of 40 bytes or more store signed 32-bit
    // sizes.
    if (info_size == 12) {
        h.width = le16(b, 18);
        h.height = le16(b, 20);
    } else if (info_size >= 40) {
        // A negative height marks top-down rows, so only the magnitude is kept. Widening to 64
        // bits before abs keeps -2147483648 from overflowing; it becomes 2147483648.
        h.width = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(le32(b, 18)))));
        h.height = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(le32(b, 22)))));
    } else {
        return make_error("the BMP info header is not supported");
    }
    // Every BMP is counted at 4 bytes per pixel, whatever its bit depth.
    h.bytes_per_pixel = 4;
    return h;
}

}  // namespace

Result<ImageHeader> read_image_header(ImageFormat format, std::string_view bytes) {
    switch (format) {
        case ImageFormat::Png: return png_header(bytes);
        case ImageFormat::Jpeg: return jpeg_header(bytes);
        case ImageFormat::Bmp: return bmp_header(bytes);
    }
    return make_error("unknown image format");
}

}  // namespace murkline::app
