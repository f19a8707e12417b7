#pragma once
// Reads an image file's declared size from its header, so that a file declaring
// an enormous picture is refused before any pixel buffer exists, and checks
// that the bytes are of the format the decoder was chosen for.

#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "platform/image_file_decoder.hpp"

namespace murkline::app {

struct ImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytes_per_pixel = 0;  // as the decoder holds a decoded pixel
};

Result<ImageHeader> read_image_header(ImageFormat format, std::string_view bytes);

}  // namespace murkline::app
