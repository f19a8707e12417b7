#pragma once
// Decodes an image file into 8-bit RGB. The decoder is chosen by the file
// name's extension alone (png/apng, jpg/jpeg/jfif, bmp); the content is never
// sniffed to pick another one. Grey is replicated, 16-bit samples are brought
// to 8 bits, alpha is dropped without blending and EXIF rotation is ignored.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/pixmap.hpp"
#include "common/result.hpp"

namespace murkline::app {

enum class ImageFormat { Png, Jpeg, Bmp };

// Largest decoded buffer accepted, counted as the decoder would allocate it.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{512} << 20;

// The text after the last dot of the file name; a name whose only dot is its
// first character, or that ends in a dot, has none.
std::string file_extension(const std::filesystem::path& path);

// The decoder for an extension (ASCII case-insensitive), or the reason why none is.
Result<ImageFormat> format_for_extension(std::string_view extension);

// Error texts are the decoder's own; callers wrap them ("Cannot open image: {}").
Result<RgbPixmap> decode_image_bytes(ImageFormat format, std::string_view bytes);
Result<RgbPixmap> decode_image_file(const std::filesystem::path& path);

}  // namespace murkline::app
