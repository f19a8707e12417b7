#include "platform/opencv_image_codec.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstring>

namespace murkline::app {

Result<RgbPixmap> decode_to_rgb(std::string_view bytes) {
    cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1,
                    const_cast<char*>(bytes.data()));
    cv::Mat bgr;
    try {
        bgr = cv::imdecode(encoded, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    } catch (const cv::Exception& e) {
        return make_error(std::string("the image data cannot be decoded: ") + e.what());
    }
    if (bgr.empty() || bgr.type() != CV_8UC3) return make_error("the image data is corrupt or truncated");
    RgbPixmap out(static_cast<std::uint32_t>(bgr.cols), static_cast<std::uint32_t>(bgr.rows));
    for (int y = 0; y < bgr.rows; ++y) {
        const std::uint8_t* src = bgr.ptr<std::uint8_t>(y);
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
