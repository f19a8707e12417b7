/*
 * Tests DesktopClipboard against the display's real clipboard, with xclip as the other program. An
 * image it offers reads back byte for byte as PNG and BMP, an image offered by xclip is read as
 * RGBA, and text is not an image. decode_clipboard_image refuses PNG headers whose declared size
 * would pass the decoding limit before any decoding. Each fixture test opens its own clipboard and
 * a private scratch directory that is removed afterwards. Reads by xclip go through
 * run_while_pumping so this process can serve its own offer meanwhile.
 */
#include "desktop_clipboard.hpp"
#include "platform/dib_v5.hpp"

#include "clipboard_display_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace murkline::app {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; an unreadable file gives an empty vector.
std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DesktopClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::display_and_xclip_available()) GTEST_SKIP() << "needs a display and xclip";
        clipboard = DesktopClipboard::open();
        ASSERT_TRUE(clipboard);
        std::string templ = (fs::temp_directory_path() / "murkline-clip-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs the mutable string.
        dir = mkdtemp(templ.data());
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::unique_ptr<DesktopClipboard> clipboard;
    fs::path dir;
};

TEST_F(DesktopClipboardTest, OfferedImageReadsBackAsPngAndBmp) {
    // Scalar is BGR, so every pixel is RGB 10,20,30, matching the rgba bytes the BMP is built
    // from.
    cv::Mat image(2, 3, CV_8UC3, cv::Scalar(30, 20, 10));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", image, png));
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255,
                                            10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
    const std::vector<std::uint8_t> bmp = bmp_file_from_dib(*build_dib_v5(rgba, 3, 2));
    // Taking ownership with its own offer also raises the sequence number.
    const std::uint64_t before = clipboard->sequence_number();
    ASSERT_TRUE(clipboard->offer_image(png, bmp));

    ASSERT_EQ(testing::run_while_pumping("xclip -selection clipboard -t image/png -o > " + (dir / "out.png").string()), 0);
    EXPECT_EQ(read_file(dir / "out.png"), png);
    ASSERT_EQ(testing::run_while_pumping("xclip -selection clipboard -t image/bmp -o > " + (dir / "out.bmp").string()), 0);
    EXPECT_EQ(read_file(dir / "out.bmp"), bmp);
    EXPECT_GT(clipboard->sequence_number(), before);
}

TEST_F(DesktopClipboardTest, ReadsAnImagePutThereByAnotherProgram) {
    cv::Mat image(1, 2, CV_8UC4);
    image.at<cv::Vec4b>(0, 0) = {3, 2, 1, 0};
    image.at<cv::Vec4b>(0, 1) = {6, 5, 4, 255};
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", image, png));
    std::ofstream(dir / "in.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                          static_cast<std::streamsize>(png.size()));
    const std::uint64_t before = clipboard->sequence_number();
    testing::XclipOffer offer("image/png", dir / "in.png");
    ASSERT_TRUE(testing::wait_for_target("image/png"));
    // Lets this process handle the ownership change before the sequence number is compared.
    pump_display_events_for(50);
    EXPECT_GT(clipboard->sequence_number(), before);
    Result<RgbaImage> read = clipboard->read_image();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->width, 2u);
    EXPECT_EQ(read->height, 1u);
    // Read here as RGBA, keeping the first pixel's alpha of 0.
    EXPECT_EQ(read->bytes, (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5, 6, 255}));
}

TEST_F(DesktopClipboardTest, TextIsNoImage) {
    std::ofstream(dir / "text") << "hello";
    testing::XclipOffer offer("UTF8_STRING", dir / "text");
    ASSERT_TRUE(testing::wait_for_target("UTF8_STRING"));
    EXPECT_FALSE(clipboard->read_image());
}

// A PNG cut short after its header: enough for the size check, never a
// whole image.
std::string png_header_only(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour) {
    // The 8-byte signature, the 4-byte length 13 and the IHDR tag make 16 bytes. The length is
    // given because the text holds NUL bytes.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t v : {width, height}) {
        // Width, then height, each as 4 big-endian bytes.
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>((v >> shift) & 0xff));
    }
    // Bit depth and colour type (6 is RGBA, 2 is RGB), then compression, filter and interlace all
    // set to 0.
    png += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
    png += std::string(4, '\0');  // the checksum is never reached
    return png;
}

TEST(DecodeClipboardImage, RefusesWhatWouldPassTheDecodingLimitBeforeDecoding) {
    struct Case {
        const char* what;
        std::string bytes;
        bool too_large;
    };
    // 12,000 x 12,000 is 144 million pixels, 576 MB as 8-bit RGBA, and 0xFFFFFFFF per side is the
    // most the 32-bit fields hold. The 100 x 100 header, 80 KB even at 16 bits, passes the size
    // check and fails only because the data is cut short.
    const Case cases[] = {
        // 10,000 x 7,000: 280 MB as 8-bit RGBA, 560 MB as the decoder holds 16-bit RGBA.
        {"16-bit RGBA", png_header_only(10000, 7000, 16, 6), true},
        {"8-bit RGBA above the limit", png_header_only(12000, 12000, 8, 6), true},
        {"most pixels a header can declare", png_header_only(0xFFFFFFFFu, 0xFFFFFFFFu, 8, 2), true},
        {"small and truncated", png_header_only(100, 100, 16, 6), false},
    };
    for (const Case& c : cases) {
        Result<RgbaImage> image = decode_clipboard_image(ImageFormat::Png, c.bytes);
        ASSERT_FALSE(image) << c.what;
        // Only the too-large cases may give that message; the small one must fail with another
        // error.
        EXPECT_EQ(image.error() == "clipboard image too large", c.too_large) << c.what << ": " << image.error();
    }
}

}  // namespace
}  // namespace murkline::app
