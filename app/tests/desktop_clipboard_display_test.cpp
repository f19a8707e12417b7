#include "platform/desktop_clipboard.hpp"
#include "platform/dib_v5.hpp"

#include "clipboard_display_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace murkline::app {
namespace {

namespace fs = std::filesystem;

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
        dir = mkdtemp(templ.data());
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::unique_ptr<DesktopClipboard> clipboard;
    fs::path dir;
};

TEST_F(DesktopClipboardTest, OfferedImageReadsBackAsPngAndBmp) {
    cv::Mat image(2, 3, CV_8UC3, cv::Scalar(30, 20, 10));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", image, png));
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255,
                                            10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
    const std::vector<std::uint8_t> bmp = bmp_file_from_dib(*build_dib_v5(rgba, 3, 2));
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
    pump_display_events_for(50);
    EXPECT_GT(clipboard->sequence_number(), before);
    Result<RgbaImage> read = clipboard->read_image();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->width, 2u);
    EXPECT_EQ(read->height, 1u);
    EXPECT_EQ(read->bytes, (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5, 6, 255}));
}

TEST_F(DesktopClipboardTest, TextIsNoImage) {
    std::ofstream(dir / "text") << "hello";
    testing::XclipOffer offer("UTF8_STRING", dir / "text");
    ASSERT_TRUE(testing::wait_for_target("UTF8_STRING"));
    EXPECT_FALSE(clipboard->read_image());
}

}  // namespace
}  // namespace murkline::app
