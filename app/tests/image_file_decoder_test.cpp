/*
 * Tests file_extension, format_for_extension and decode_image_file. The files come from OpenCV
 * encodings written into a temporary directory, plus byte-level edits where a file must be broken
 * or must declare a huge size. Expected pixels are always RGB, while OpenCV holds BGR. Each test
 * therefore checks the channel order along with the values.
 */
#include "platform/image_file_decoder.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace murkline::app {
namespace {

namespace fs = std::filesystem;

// Makes a unique directory under the system temp path and deletes it, with everything in it, on
// destruction; write stores bytes under a name there and returns the full path.
class TempDir {
public:
    TempDir() {
        // mkdtemp fills in the trailing XXXXXX in place, so it needs a writable buffer, which
        // templ.data() gives.
        std::string templ = (fs::temp_directory_path() / "murkline-test-XXXXXX").string();
        path_ = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        fs::path p = path_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::vector<std::uint8_t> encode(const cv::Mat& image, const std::string& ext) {
    std::vector<std::uint8_t> out;
    // EXPECT rather than ASSERT: a failed encode marks the test failed but still returns, with an
    // empty vector that the decoder then refuses.
    EXPECT_TRUE(cv::imencode(ext, image, out));
    return out;
}

// 2 x 1: a red pixel (BGR order in OpenCV) and a blue one.
cv::Mat two_pixels() {
    cv::Mat m(1, 2, CV_8UC3);
    m.at<cv::Vec3b>(0, 0) = {0, 0, 255};
    m.at<cv::Vec3b>(0, 1) = {255, 0, 0};
    return m;
}

TEST(FileExtension, IsTheTextAfterTheLastDotOfTheName) {
    struct Case { const char* path; const char* ext; };
    // Dots in directory names do not count, and neither does a trailing dot or a name that is only
    // a dot and an extension; "..png" still yields "png", since its last dot is not the first
    // character.
    for (const Case& c : {Case{"a.PNG", "PNG"}, Case{"dir.png/shot", ""}, Case{"a.", ""}, Case{".png", ""},
                          Case{"archive.tar.jpeg", "jpeg"}, Case{"/x/y/no_extension", ""}, Case{"..png", "png"}}) {
        EXPECT_EQ(file_extension(c.path), c.ext) << c.path;
    }
}

TEST(FormatForExtension, ChoosesByExtensionCaseInsensitively) {
    // Aliases map to one format (apng to Png, JFIF to Jpeg), and the error text tells apart a
    // known but unsupported extension, an unknown one and a missing one.
    EXPECT_EQ(*format_for_extension("PNG"), ImageFormat::Png);
    EXPECT_EQ(*format_for_extension("apng"), ImageFormat::Png);
    EXPECT_EQ(*format_for_extension("Jpeg"), ImageFormat::Jpeg);
    EXPECT_EQ(*format_for_extension("JFIF"), ImageFormat::Jpeg);
    EXPECT_EQ(*format_for_extension("bmp"), ImageFormat::Bmp);
    EXPECT_NE(format_for_extension("gif").error().find("not supported"), std::string::npos);
    EXPECT_NE(format_for_extension("WebP").error().find("not supported"), std::string::npos);
    EXPECT_NE(format_for_extension("xyz").error().find("not recognized"), std::string::npos);
    EXPECT_NE(format_for_extension("").error().find("could not be determined"), std::string::npos);
}

TEST(DecodeImageFile, DecodesEachFormatToRgb) {
    TempDir dir;
    for (const char* name : {"a.png", "b.BMP"}) {
        const std::string ext = fs::path(name).extension().string();
        // The file name keeps ".BMP" upper case to exercise case-insensitive choice, while
        // imencode is given ".bmp"; the expected 255,0,0,0,0,255 is the BGR red and blue turned
        // into RGB.
        Result<RgbPixmap> image = decode_image_file(dir.write(name, encode(two_pixels(), ext == ".BMP" ? ".bmp" : ext)));
        ASSERT_TRUE(image) << name << ": " << image.error();
        EXPECT_EQ(image->width, 2u);
        EXPECT_EQ(image->height, 1u);
        EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255})) << name;
    }
    cv::Mat grey(8, 8, CV_8UC3, cv::Scalar(40, 40, 40));
    Result<RgbPixmap> jpeg = decode_image_file(dir.write("c.Jpeg", encode(grey, ".jpg")));
    ASSERT_TRUE(jpeg) << jpeg.error();
    // JPEG is lossy, so only the first channel is checked, within 2 of 40.
    EXPECT_NEAR(jpeg->pixels[0], 40, 2);
}

TEST(DecodeImageFile, ConvertsGreySixteenBitAndDropsAlphaWithoutBlending) {
    TempDir dir;
    cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(77));
    Result<RgbPixmap> g = decode_image_file(dir.write("g.png", encode(grey, ".png")));
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->pixels, (std::vector<std::uint8_t>{77, 77, 77}));

    cv::Mat deep(1, 1, CV_16UC3, cv::Scalar(0x1000, 0x8000, 0xFFFF));
    Result<RgbPixmap> d = decode_image_file(dir.write("d.png", encode(deep, ".png")));
    ASSERT_TRUE(d) << d.error();
    // The 16-bit BGR values 0x1000, 0x8000, 0xFFFF are expected as the RGB bytes 0xFF, 0x80, 0x10:
    // the order is reversed and each value keeps its high byte.
    EXPECT_EQ(d->pixels, (std::vector<std::uint8_t>{0xFF, 0x80, 0x10}));

    cv::Mat rgba(1, 2, CV_8UC4);
    rgba.at<cv::Vec4b>(0, 0) = {10, 20, 30, 0};    // fully transparent keeps its colour
    rgba.at<cv::Vec4b>(0, 1) = {40, 50, 60, 128};  // half transparent is not blended
    Result<RgbPixmap> a = decode_image_file(dir.write("a.png", encode(rgba, ".png")));
    ASSERT_TRUE(a) << a.error();
    // Alpha is dropped and colour is kept as stored: BGRA 10,20,30,0 becomes RGB 30,20,10 even
    // though it is fully transparent.
    EXPECT_EQ(a->pixels, (std::vector<std::uint8_t>{30, 20, 10, 60, 50, 40}));
}

TEST(DecodeImageFile, RefusesBadFilesWithADecoderMessage) {
    TempDir dir;
    const std::vector<std::uint8_t> png = encode(two_pixels(), ".png");
    struct Case { std::string name; std::vector<std::uint8_t> bytes; std::string expected; };
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    std::vector<Case> cases = {
        {"lies.jpg", png, "not a JPEG"},
        {"empty.png", {}, "not a PNG"},
        {"half.png", truncated, "PNG decoder"},
        {"noextension", png, "could not be determined"},
        {"anim.gif", png, "not supported"},
    };
    // A tiny PNG that declares 100,000 x 100,000 pixels.
    std::vector<std::uint8_t> bomb(png.begin(), png.begin() + 33);
    // Offsets 16 and 20 are the IHDR width and height fields, each overwritten with a big-endian
    // four-byte value; the first 33 bytes span the PNG signature and the IHDR chunk.
    for (int i : {16, 20}) {
        bomb[static_cast<std::size_t>(i)] = 0x00;
        bomb[static_cast<std::size_t>(i) + 1] = 0x01;
        bomb[static_cast<std::size_t>(i) + 2] = 0x86;
        bomb[static_cast<std::size_t>(i) + 3] = 0xA0;
    }
    cases.push_back({"bomb.png", bomb, "exceeds the decoding limit"});
    // "lies.jpg" holds PNG bytes and must still fail, so the decoder is chosen by extension, not
    // by content.
    for (const Case& c : cases) {
        Result<RgbPixmap> image = decode_image_file(dir.write(c.name, c.bytes));
        ASSERT_FALSE(image) << c.name;
        EXPECT_NE(image.error().find(c.expected), std::string::npos) << c.name << ": " << image.error();
    }
    // For a missing file only the failure is checked, not its message.
    Result<RgbPixmap> missing = decode_image_file(dir.path() / "missing.png");
    EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace murkline::app
