/*
 * Wraps the image library's decode and encode calls. The input bytes are wrapped in a one-row
 * matrix without copying, and library exceptions become error results. decode_to_rgb forces 8-bit
 * three-channel output and reorders each pixel from B, G, R to R, G, B. decode_png_to_rgba keeps
 * alpha, scales 16-bit samples down and converts to R, G, B, A. encode_rgba_png converts the other
 * way and compresses.
 */
#include "platform/opencv_image_codec.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace murkline::app {

Result<RgbPixmap> decode_to_rgb(std::string_view bytes) {
    // The matrix borrows the caller's bytes, which must stay alive during decoding. The const_cast
    // is there only because the constructor takes a non-const pointer.
    cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1,
                    const_cast<char*>(bytes.data()));
    cv::Mat bgr;
    try {
        bgr = cv::imdecode(encoded, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    } catch (const cv::Exception& e) {
        return make_error(std::string("the image data cannot be decoded: ") + e.what());
    }
    // Colour mode should give 8-bit three-channel data; any other type is refused.
    if (bgr.empty() || bgr.type() != CV_8UC3) return make_error("the image data is corrupt or truncated");
    RgbPixmap out(static_cast<std::uint32_t>(bgr.cols), static_cast<std::uint32_t>(bgr.rows));
    for (int y = 0; y < bgr.rows; ++y) {
        const std::uint8_t* src = bgr.ptr<std::uint8_t>(y);
        // The destination row starts at out.at(0, y), and 3 * cols bytes are written from there.
        std::uint8_t* dst = out.at(0, static_cast<std::uint32_t>(y));
        for (int x = 0; x < bgr.cols; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

}  // namespace murkline::app

namespace murkline::app {

Result<std::vector<std::uint8_t>> decode_png_to_rgba(std::string_view bytes, std::uint32_t& width,
                                                     std::uint32_t& height) {
    cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    cv::Mat decoded;
    try {
        decoded = cv::imdecode(encoded, cv::IMREAD_UNCHANGED | cv::IMREAD_IGNORE_ORIENTATION);
    } catch (const cv::Exception& e) {
        return make_error(std::string("the image data cannot be decoded: ") + e.what());
    }
    if (decoded.empty()) return make_error("the image data is corrupt or truncated");
    // Dividing by 257 maps 65535 to 255 and 257 to 1.
    if (decoded.depth() == CV_16U) decoded.convertTo(decoded, CV_8U, 1.0 / 257.0);
    if (decoded.depth() != CV_8U) return make_error("the image sample format is not supported");
    cv::Mat rgba;
    // One, three and four channels are accepted. Grey and BGR get alpha 255, and BGRA keeps its
    // alpha.
    switch (decoded.channels()) {
        case 1: cv::cvtColor(decoded, rgba, cv::COLOR_GRAY2RGBA); break;
        case 3: cv::cvtColor(decoded, rgba, cv::COLOR_BGR2RGBA); break;
        case 4: cv::cvtColor(decoded, rgba, cv::COLOR_BGRA2RGBA); break;
        default: return make_error("the image channel layout is not supported");
    }
    width = static_cast<std::uint32_t>(rgba.cols);
    height = static_cast<std::uint32_t>(rgba.rows);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rgba.cols) * rgba.rows * 4);
    // Copying row by row through ptr gives packed rows of exactly width * 4 bytes, whatever the
    // matrix's row step.
    for (int y = 0; y < rgba.rows; ++y) {
        std::memcpy(out.data() + static_cast<std::size_t>(y) * rgba.cols * 4, rgba.ptr<std::uint8_t>(y),
                    static_cast<std::size_t>(rgba.cols) * 4);
    }
    return out;
}

}  // namespace murkline::app

namespace murkline::app {

Result<std::vector<std::uint8_t>> encode_rgba_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height) {
    // The limit of 0x7FFFFFFF exists because the matrix takes int dimensions. `rgba` must hold at
    // least width * height * 4 bytes.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        std::uint64_t{width} * height * 4 > rgba.size()) {
        return make_error("the image cannot be encoded");
    }
    // This matrix borrows `rgba` without copying. cvtColor writes the BGRA copy into a new buffer.
    cv::Mat source(static_cast<int>(height), static_cast<int>(width), CV_8UC4, const_cast<std::uint8_t*>(rgba.data()));
    cv::Mat bgra;
    std::vector<std::uint8_t> out;
    try {
        cv::cvtColor(source, bgra, cv::COLOR_RGBA2BGRA);
        // Compression level 1 favours speed over output size.
        if (!cv::imencode(".png", bgra, out, {cv::IMWRITE_PNG_COMPRESSION, 1})) {
            return make_error("the image cannot be encoded");
        }
    } catch (const cv::Exception& e) {
        return make_error(std::string("the image cannot be encoded: ") + e.what());
    }
    return out;
}

}  // namespace murkline::app
