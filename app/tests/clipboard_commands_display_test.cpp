// copy_redacted and paste_image against the display's real clipboard, with
// xclip as the other program.
#include <gtest/gtest.h>

#include "clipboard_display_support.hpp"
#include "commands/image_conversion.hpp"
#include "image_test_files.hpp"
#include "platform/dib_v5.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Runs the commands with the desktop clipboard; each test is skipped without a display or xclip.
struct DesktopCommandsFixture : ::testing::Test {
    ScratchDir dir;
    std::unique_ptr<AppState> state;

    void SetUp() override {
        if (!display_and_xclip_available()) GTEST_SKIP() << "needs a display and xclip";
        AppConfig config = test_config(dir.path());
        config.open_clipboard = open_desktop_clipboard;
        state = std::make_unique<AppState>(std::move(config));
    }
    // Pastes through the command, checks the path marker, and returns a copy of the session image
    // the paste stored.
    RgbPixmap pasted() {
        const Json info = answer_value(call(*state, "paste_image"));
        EXPECT_EQ(info["path"], "(clipboard)");
        return *state->session.lock()->image;
    }
};

TEST_F(DesktopCommandsFixture, CopiedImageReadsBackAsPngAndBmpAndPastesBack) {
    RgbPixmap image(3, 2);
    // A 3x2 RGB image with rows top to bottom; row 1 starts with the pixel 1,2,3.
    image.pixels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // copy_redacted takes its image from the prepared export whose snapshot id matches.
    state->session.lock()->prepared_export = PreparedExport{"snap", image, std::nullopt};
    ASSERT_EQ(call(*state, "copy_redacted", "{\"snapshotId\":\"snap\"}"), ok_json("null"));

    // This process owns the clipboard, so it must keep pumping while xclip asks for the list of
    // offered formats.
    ASSERT_EQ(run_while_pumping("xclip -selection clipboard -t TARGETS -o > " + quoted(dir / "targets")), 0);
    const Bytes targets = read_bytes(dir / "targets");
    const std::string listed(targets.begin(), targets.end());
    EXPECT_NE(listed.find("image/png"), std::string::npos) << listed;
    EXPECT_NE(listed.find("image/bmp"), std::string::npos) << listed;

    ASSERT_EQ(run_while_pumping("xclip -selection clipboard -t image/png -o > " + quoted(dir / "out.png")), 0);
    cv::Mat png = cv::imread((dir / "out.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(png.type(), CV_8UC4);
    ASSERT_EQ(png.cols, 3);
    ASSERT_EQ(png.rows, 2);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x) {
            const std::uint8_t* rgb = image.at(x, y);
            // OpenCV gives BGRA, so each RGB pixel comes out reversed, with alpha 255.
            EXPECT_EQ(png.at<cv::Vec4b>(static_cast<int>(y), static_cast<int>(x)), cv::Vec4b(rgb[2], rgb[1], rgb[0], 255));
        }
    }

    ASSERT_EQ(run_while_pumping("xclip -selection clipboard -t image/bmp -o > " + quoted(dir / "out.bmp")), 0);
    const Bytes bmp = read_bytes(dir / "out.bmp");
    // The offered BMP is the whole file built from a DIB v5 of the image with alpha added.
    EXPECT_EQ(bmp, bmp_file_from_dib(*build_dib_v5(rgba_from_rgb(image), 3, 2)));
    // Another reader of BMP files sees the same picture.
    cv::Mat as_bmp = cv::imread((dir / "out.bmp").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(as_bmp.empty());
    // Row 1, column 0 holds RGB 1,2,3, which reads as BGR 3,2,1.
    EXPECT_EQ(as_bmp.at<cv::Vec3b>(1, 0), cv::Vec3b(3, 2, 1));

    // The copied image pastes back unchanged.
    EXPECT_EQ(pasted().pixels, image.pixels);
}

TEST_F(DesktopCommandsFixture, PastesWhatAnotherProgramCopied) {
    cv::Mat rgba(1, 2, CV_8UC4);
    // In BGRA order, pixel 0 is RGB 1,2,3 with alpha 0; the paste keeps its colour and drops
    // alpha.
    rgba.at<cv::Vec4b>(0, 0) = {3, 2, 1, 0};
    rgba.at<cv::Vec4b>(0, 1) = {6, 5, 4, 255};
    struct Case { const char* target; Bytes bytes; std::vector<std::uint8_t> rgb; };
    const Case cases[] = {
        {"image/png", encoded(rgba, ".png"), {1, 2, 3, 4, 5, 6}},
        // Without a PNG on offer, any other image kind is taken.
        {"image/bmp", encoded(red_blue(), ".bmp"), {255, 0, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        write_bytes(dir / "in", c.bytes);
        XclipOffer offer(c.target, dir / "in");
        ASSERT_TRUE(offer.started());
        // Pasting waits until xclip's offer is really listed, so it cannot see an earlier owner's
        // content.
        ASSERT_TRUE(wait_for_target(c.target));
        EXPECT_EQ(pasted().pixels, c.rgb);
    }
}

// Headers claiming 100000 x 100000 pixels count as no image, and no revision is made.
TEST_F(DesktopCommandsFixture, ImagesThatDeclareTooManyPixelsAreNoImage) {
    for (const auto& [target, bytes] : {std::pair{"image/png", png_declaring(100000, 100000)},
                                        std::pair{"image/bmp", bmp_declaring_huge()}}) {
        SCOPED_TRACE(target);
        write_bytes(dir / "in", bytes);
        XclipOffer offer(target, dir / "in");
        ASSERT_TRUE(wait_for_target(target));
        EXPECT_EQ(call(*state, "paste_image"), err_text("No image on the clipboard"));
    }
    EXPECT_EQ(state->session.lock()->revision, 0u);
}

// With only text offered, the paste fails and the revision stays.
TEST_F(DesktopCommandsFixture, TextIsNoImage) {
    write_bytes(dir / "text", {'h', 'i'});
    XclipOffer offer("UTF8_STRING", dir / "text");
    ASSERT_TRUE(wait_for_target("UTF8_STRING"));
    const std::uint64_t revision = state->session.lock()->revision;
    EXPECT_EQ(call(*state, "paste_image"), err_text("No image on the clipboard"));
    EXPECT_EQ(state->session.lock()->revision, revision);
}

}  // namespace
}  // namespace murkline::app
