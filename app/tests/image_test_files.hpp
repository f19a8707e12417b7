#pragma once
// Small image files for the intake, export and capture tests: encoded by the
// image library, or written by hand where a header has to lie.

#include <png.h>
#include <zlib.h>

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "state/app_state.hpp"

namespace murkline::app::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes encoded(const cv::Mat& image, const std::string& ext) {
    Bytes out;
    EXPECT_TRUE(cv::imencode(ext, image, out)) << ext;
    return out;
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 2 x 1: a red pixel and a blue one (the library holds BGR).
inline cv::Mat red_blue() {
    cv::Mat m(1, 2, CV_8UC3);
    m.at<cv::Vec3b>(0, 0) = {0, 0, 255};
    m.at<cv::Vec3b>(0, 1) = {255, 0, 0};
    return m;
}

// A 2-entry palette PNG with transparency (PLTE + tRNS), pixels entry 0, entry 1.
inline Bytes palette_png() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = 2;
    const std::uint8_t colormap[] = {200, 100, 50, 0, 1, 2, 3, 255};
    const std::uint8_t indices[] = {0, 1};
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, indices, 0, colormap)) return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, indices, 0, colormap)) return {};
    out.resize(size);
    return out;
}

// A PNG signature and IHDR (with a correct CRC) declaring the given size, then
// a few stray bytes of image data.
inline Bytes png_declaring(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height}) {
        for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    out.insert(out.end(), {8, 2, 0, 0, 0});
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, out.data() + 12, 17));
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(crc >> shift));
    out.insert(out.end(), {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9c, 0, 0, 0, 0});
    return out;
}

// A small JPEG whose frame header is rewritten to declare 65,535 x 65,535 pixels.
inline Bytes jpeg_declaring_maximum() {
    Bytes out = encoded(cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)), ".jpg");
    for (std::size_t i = 0; i + 9 < out.size(); ++i) {
        if (out[i] == 0xFF && out[i + 1] == 0xC0) {
            for (std::size_t k = 5; k < 9; ++k) out[i + k] = 0xFF;
            break;
        }
    }
    return out;
}

// A small BMP whose info header is rewritten to declare 100,000 x 100,000 pixels.
inline Bytes bmp_declaring_huge() {
    Bytes out = encoded(red_blue(), ".bmp");
    for (std::size_t at : {18, 22}) {
        const std::uint32_t v = 100000;
        for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return out;
}

// Gives `config` a FakeClipboard that the state takes on first use; `fake`
// keeps pointing at it (the state owns it).
inline AppConfig with_fake_clipboard(AppConfig config, FakeClipboard*& fake) {
    auto owned = std::make_shared<std::unique_ptr<FakeClipboard>>(std::make_unique<FakeClipboard>());
    fake = owned->get();
    config.open_clipboard = [owned]() -> std::unique_ptr<Clipboard> { return std::move(*owned); };
    return config;
}

}  // namespace murkline::app::testing
