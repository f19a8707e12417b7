/*
 * Chooses a decoder from the file-name extension, checks the size the image header declares
 * against the decoding limit, and only then calls decode_to_rgb. decode_image_file first takes the
 * file's size, then maps the extension, refuses files larger than twice the limit, reads the whole
 * file and passes the bytes to decode_image_bytes. format_for_extension gives different messages
 * for a missing extension, a known but unsupported one, and an unknown one.
 */
#include "platform/image_file_decoder.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/image_header.hpp"
#include "platform/opencv_image_codec.hpp"

namespace murkline::app {

namespace {

// Only A to Z are changed, so the result does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// These extensions get the "not supported" message, not the "not recognized" one.
constexpr std::array<std::string_view, 20> kKnownButUnsupported = {
    "gif", "webp", "tif", "tiff", "tga", "dds", "ico", "hdr", "exr", "pbm", "pgm",
    "ppm", "pam", "pnm", "ff", "avif", "qoi", "farbfeld", "pfm", "icb",
};

std::string_view format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png: return "PNG";
        case ImageFormat::Jpeg: return "JPEG";
        case ImageFormat::Bmp: return "BMP";
    }
    return "image";
}

}  // namespace

std::string file_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // ".bashrc" and "photo." have no extension. "a.tar.PNG" gives "PNG", keeping its case.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

Result<ImageFormat> format_for_extension(std::string_view extension) {
    const std::string ext = ascii_lower(extension);
    if (ext == "png" || ext == "apng") return ImageFormat::Png;
    if (ext == "jpg" || ext == "jpeg" || ext == "jfif") return ImageFormat::Jpeg;
    if (ext == "bmp") return ImageFormat::Bmp;
    if (ext.empty()) return make_error("The image format could not be determined");
    for (std::string_view known : kKnownButUnsupported) {
        // The message uses the lower-cased text ("GIF" is reported as "gif"). The message below
        // uses the extension as written.
        if (ext == known) return make_error("The image format \"" + ext + "\" is not supported");
    }
    return make_error("The file extension \"" + std::string(extension) +
                      "\" was not recognized as an image format");
}

Result<RgbPixmap> decode_image_bytes(ImageFormat format, std::string_view bytes) {
    const Result<ImageHeader> header = read_image_header(format, bytes);
    if (!header) return make_error(std::string(format_name(format)) + " decoder: " + header.error());
    // Refuse before anything is allocated for the pixels.
    const std::uint64_t pixels = std::uint64_t{header->width} * header->height;
    // A width or height of zero is refused even though the byte limits would let it through.
    if (header->width == 0 || header->height == 0) {
        return make_error(std::string(format_name(format)) + " decoder: the image has no pixels");
    }
    // The pixel count is tested first, so the products that follow are reached only when it is at
    // most 536,870,912 and cannot wrap. For example, 12000 x 12000 passes pixels * 3 (432,000,000)
    // but fails with 4 bytes per pixel (576,000,000).
    if (pixels > kMaxDecodedBytes || pixels * header->bytes_per_pixel > kMaxDecodedBytes ||
        pixels * 3 > kMaxDecodedBytes) {
        return make_error("The image of " + std::to_string(header->width) + " x " +
                          std::to_string(header->height) + " pixels exceeds the decoding limit");
    }
    Result<RgbPixmap> image = decode_to_rgb(bytes);
    if (!image) return make_error(std::string(format_name(format)) + " decoder: " + image.error());
    return image;
}

Result<RgbPixmap> decode_image_file(const std::filesystem::path& path) {
    // The file is looked at first, so a missing file is reported as missing
    // whatever its name says.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A missing file is reported through the system's own message and error number, before its
    // name is looked at.
    if (ec) return make_error(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
    const Result<ImageFormat> format = format_for_extension(file_extension(path));
    if (!format) return make_error(format.error());
    // A compressed file far above the decoded limit cannot be a valid image we accept.
    if (size > 2 * kMaxDecodedBytes) return make_error("The file is too large to be decoded");
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("The file cannot be opened for reading");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // If fewer bytes arrive than file_size reported, the buffer shrinks to what was read.
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) bytes.resize(static_cast<std::size_t>(in.gcount()));
    return decode_image_bytes(*format, bytes);
}

}  // namespace murkline::app
