#include "redaction/image_encoding.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "burn_engine_fixtures.hpp"
#include "redaction/jpeg_segments.hpp"

namespace murkline {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct PngChunk {
    std::string type;
    Bytes data;
};

std::vector<PngChunk> png_chunks(const Bytes& png) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<PngChunk> chunks;
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) return chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(&png[at]);
        if (at + 12 + length > png.size()) break;
        chunks.push_back({std::string(reinterpret_cast<const char*>(&png[at + 4]), 4),
                          Bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

RgbPixmap decode_png(const Bytes& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGB;
    RgbPixmap out(image.width, image.height);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
    return out;
}

RgbPixmap decode_jpeg(const Bytes& jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    RgbPixmap out(cinfo.output_width, cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.at(0, cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

Bytes jpeg_of(const RgbPixmap& img, double quality) {
    auto bytes = encode_image(img, true, quality);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : export_error_message(bytes.error()));
    return bytes.ok() ? bytes.value() : Bytes{};
}

Bytes segment_payload(const Bytes& jpeg, const JpegSegment& s) {
    return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(s.offset + 4),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size));
}

// The quantisation tables of the JPEG standard's Annex K, in natural order.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
constexpr std::array<int, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The DQT payload a table scaled by the quality rule should have.
Bytes expected_dqt(int id, const std::array<int, 64>& table, int q) {
    const int factor = q < 50 ? 5000 / q : 200 - 2 * q;
    Bytes out{static_cast<std::uint8_t>(id)};
    for (int k = 0; k < 64; ++k) {
        const int v = (table[static_cast<std::size_t>(kZigzag[static_cast<std::size_t>(k)])] * factor + 50) / 100;
        out.push_back(static_cast<std::uint8_t>(std::clamp(v, 1, 255)));
    }
    return out;
}

TEST(EncodePng, RoundTripsExactlyWithOnlyTheThreeCoreChunks) {
    RgbPixmap small(3, 2);
    for (std::size_t i = 0; i < small.pixels.size(); ++i) small.pixels[i] = static_cast<std::uint8_t>(i * 14 + 3);
    for (const RgbPixmap& img : {small, testing::pattern_image(97, 61), RgbPixmap(1, 1)}) {
        auto png = encode_image(img, false, 0.3);
        ASSERT_TRUE(png.ok());
        EXPECT_EQ(decode_png(png.value()), img);
        EXPECT_EQ(encode_png(img).value(), png.value()) << "quality plays no part for PNG";

        const auto chunks = png_chunks(png.value());
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
        const Bytes& ihdr = chunks.front().data;
        ASSERT_EQ(ihdr.size(), 13u);
        EXPECT_EQ(be32(&ihdr[0]), img.width);
        EXPECT_EQ(be32(&ihdr[4]), img.height);
        EXPECT_EQ(Bytes(ihdr.begin() + 8, ihdr.end()), (Bytes{8, 2, 0, 0, 0}))
            << "8-bit truecolour, deflate, adaptive filtering, not interlaced";
    }
}

TEST(EncodePng, UsesTheFastDeflateLevel) {
    const auto png = encode_png(testing::pattern_image(64, 64)).value();
    const auto chunks = png_chunks(png);
    ASSERT_GE(chunks.size(), 2u);
    const Bytes& idat = chunks[1].data;
    ASSERT_GE(idat.size(), 2u);
    EXPECT_EQ(idat[1] >> 6, 0) << "the zlib header's level field says fastest";
}

TEST(EncodeImage, RefusesImagesTheCodecsCannotHold) {
    struct Case {
        const char* name;
        RgbPixmap image;
        bool as_jpeg;
        bool ok;
    };
    RgbPixmap mismatched(4, 4);
    mismatched.pixels.resize(5);
    const Case cases[] = {
        {"empty PNG", RgbPixmap(), false, false},
        {"zero-height PNG", RgbPixmap(10, 0), false, false},
        {"empty JPEG", RgbPixmap(), true, false},
        {"zero-width JPEG", RgbPixmap(0, 10), true, false},
        {"70,000 px wide JPEG", RgbPixmap(70000, 1), true, false},
        {"70,000 px wide PNG", RgbPixmap(70000, 1), false, true},
        {"1,100,000 px tall PNG", RgbPixmap(1, 1100000), false, true},
        {"buffer of the wrong size", mismatched, false, false},
        {"buffer of the wrong size as JPEG", mismatched, true, false},
    };
    for (const auto& c : cases) {
        auto bytes = encode_image(c.image, c.as_jpeg, 0.9);
        ASSERT_EQ(bytes.ok(), c.ok) << c.name;
        if (bytes.ok()) continue;
        EXPECT_EQ(bytes.error().kind, ExportError::Kind::Encode) << c.name;
        const std::string message = export_error_message(bytes.error());
        EXPECT_EQ(message.rfind("encode failed: ", 0), 0u) << message;
        EXPECT_GT(message.size(), std::string("encode failed: ").size()) << c.name;
    }
}

TEST(ExportErrorMessage, NamesTheVariant) {
    EXPECT_EQ(export_error_message(ExportError::encode("bad row")), "encode failed: bad row");
    EXPECT_EQ(export_error_message(ExportError::io("Permission denied (os error 13)")),
              "io error: Permission denied (os error 13)");
}

TEST(JpegQuality, MapsTheUnitRangeOntoOneToHundred) {
    struct Case {
        double quality;
        int q;
    };
    const Case cases[] = {{0.9, 90}, {0.125, 13}, {0.0, 1},   {-3.0, 1}, {0.004, 1}, {0.005, 1}, {0.015, 2},
                          {1.5, 100}, {1.0, 100}, {0.49, 49}, {std::numeric_limits<double>::quiet_NaN(), 1},
                          {std::numeric_limits<double>::infinity(), 100}, {-std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) EXPECT_EQ(jpeg_quality_of(c.quality), c.q) << c.quality;
}

TEST(EncodeJpeg, WritesTheSegmentsInOrderWithTheFrameHeaderFirst) {
    const Bytes jpeg = jpeg_of(testing::pattern_image(20, 10), 0.9);
    const auto segments = jpeg_header_segments(jpeg);
    ASSERT_TRUE(segments.has_value());
    std::vector<int> markers;
    for (const auto& seg : *segments) markers.push_back(seg.marker);
    EXPECT_EQ(markers, (std::vector<int>{0xD8, 0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg.back(), 0xD9);

    const auto& s = *segments;
    EXPECT_EQ(segment_payload(jpeg, s[1]), (Bytes{'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0}))
        << "JFIF 1.02, no density unit, densities 1 and 1, no thumbnail";
    // Baseline, 8 bits, 10 x 20, Y Cb Cr each sampled 1 x 1 with tables 0, 1, 1.
    EXPECT_EQ(segment_payload(jpeg, s[2]), (Bytes{8, 0, 10, 0, 20, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));
    EXPECT_EQ(segment_payload(jpeg, s[3])[0], 0x00) << "luminance table first";
    EXPECT_EQ(segment_payload(jpeg, s[4])[0], 0x01);

    // The standard Huffman tables: luminance DC, luminance AC, chrominance DC, chrominance AC.
    const Bytes code_counts[4] = {{0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                  {0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
                                  {0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                  {0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}};
    for (int i = 0; i < 4; ++i) {
        const Bytes payload = segment_payload(jpeg, s[static_cast<std::size_t>(5 + i)]);
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 17), code_counts[i]) << "DHT " << i;
    }
}

TEST(EncodeJpeg, ScalesTheStandardTablesByTheQualityRule) {
    const RgbPixmap img = testing::pattern_image(16, 16);
    for (const auto& [quality, q] : {std::pair{0.49, 49}, std::pair{0.5, 50}, std::pair{1.0, 100},
                                     std::pair{0.9, 90}, std::pair{0.0, 1}, std::pair{0.125, 13}}) {
        const Bytes jpeg = jpeg_of(img, quality);
        const auto segments = jpeg_header_segments(jpeg);
        ASSERT_TRUE(segments.has_value());
        EXPECT_EQ(segment_payload(jpeg, (*segments)[3]), expected_dqt(0, kLuminance, q)) << q;
        EXPECT_EQ(segment_payload(jpeg, (*segments)[4]), expected_dqt(1, kChrominance, q)) << q;
    }
    // Quality 50 is the standard's tables unchanged; 100 makes every entry 1.
    EXPECT_EQ(expected_dqt(0, kLuminance, 50)[1], 16);
    Bytes all_ones(65, 1);
    all_ones[0] = 0;
    EXPECT_EQ(expected_dqt(0, kLuminance, 100), all_ones);
}

TEST(EncodeJpeg, DecodesToTheImage) {
    RgbPixmap one(1, 1);
    one.pixels = {200, 40, 90};
    const RgbPixmap decoded_one = decode_jpeg(jpeg_of(one, 1.0));
    ASSERT_EQ(decoded_one.width, 1u);
    ASSERT_EQ(decoded_one.height, 1u);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded_one.pixels[c], one.pixels[c], 3);

    // Smooth content at full quality comes back close, channel by channel:
    // no chroma subsampling blurs the colour.
    RgbPixmap img(33, 17);
    for (std::uint32_t y = 0; y < img.height; ++y) {
        for (std::uint32_t x = 0; x < img.width; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(255 - y * 9);
            p[2] = static_cast<std::uint8_t>(60 + x * 3 + y * 2);
        }
    }
    const RgbPixmap decoded = decode_jpeg(jpeg_of(img, 1.0));
    ASSERT_EQ(decoded.width, img.width);
    ASSERT_EQ(decoded.height, img.height);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) ASSERT_NEAR(decoded.pixels[i], img.pixels[i], 6) << i;
}

TEST(JpegSegments, LeavesBytesItCannotParseAlone) {
    const std::vector<Bytes> inputs = {
        {},
        {0xFF},
        {0xFF, 0xD8},
        {0xFF, 0xD8, 0xFF, 0xDB, 0x00},
        {0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xFF, 1, 2},
        {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x01, 0xFF, 0xC0},
        {0x89, 'P', 'N', 'G'},
    };
    for (const auto& in : inputs) {
        EXPECT_FALSE(jpeg_header_segments(in).has_value());
        EXPECT_EQ(move_frame_header_before_tables(in), in);
    }
    // DQT, SOF0, SOS: the frame header moves ahead of the table, the scan data stays.
    const Bytes in = {0xFF, 0xD8, 0xFF, 0xDB, 0, 3, 7, 0xFF, 0xC0, 0, 2, 0xFF, 0xDA, 0, 2, 0x55, 0xFF, 0xD9};
    const Bytes out = {0xFF, 0xD8, 0xFF, 0xC0, 0, 2, 0xFF, 0xDB, 0, 3, 7, 0xFF, 0xDA, 0, 2, 0x55, 0xFF, 0xD9};
    EXPECT_EQ(move_frame_header_before_tables(in), out);
    EXPECT_EQ(move_frame_header_before_tables(out), out);
}

}  // namespace
}  // namespace murkline
