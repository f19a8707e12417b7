// open_image and paste_image through the dispatcher: real files of every
// accepted kind, the refusals, and what a new image does to the session.
#include <gtest/gtest.h>

#include <cmath>

#include "image_test_files.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Builds the compact JSON argument {"path": ...} that open_image takes.
std::string path_args(const fs::path& path) { return to_compact_text(Json{{"path", path.string()}}); }

struct IntakeFixture : ::testing::Test {
    ScratchDir dir;
    // Filled in while `state` is initialised, by with_fake_clipboard through its reference; this
    // works only because it is declared before `state`, since a later declaration's nullptr
    // initialiser would overwrite it.
    FakeClipboard* clipboard = nullptr;
    AppState state{with_fake_clipboard(test_config(dir.path()), clipboard)};

    fs::path file(const std::string& name, const Bytes& bytes) {
        write_bytes(dir / name, bytes);
        return dir / name;
    }
    CommandAnswer open(const fs::path& path) { return call(state, "open_image", path_args(path)); }
    // Plants a one-line OCR cache, so a test can tell whether a command cleared it.
    void give_ocr_cache() { state.session.lock()->ocr_cache = OcrCache{{ocr_line("x", 0, 0)}, 1, 1}; }
};

// The answer's fields agree with each other and with the session.
void expect_consistent(AppState& state, const Json& info, const std::string& path) {
    // Takes the session lock itself, so a caller must not hold the lock while calling this.
    auto session = state.session.lock();
    ASSERT_TRUE(session->image);
    EXPECT_EQ(info["revision"].get<std::uint64_t>(), session->revision);
    EXPECT_EQ(info["width"].get<std::uint32_t>(), session->image->width);
    EXPECT_EQ(info["height"].get<std::uint32_t>(), session->image->height);
    EXPECT_EQ(info["path"].get<std::string>(), path);
    // The data URL must decode to exactly the pixels held in the session.
    EXPECT_EQ(decode_png_data_url(info["data_url"].get<std::string>()), session->image);
    // Every accepted image clears the OCR cache.
    EXPECT_FALSE(session->ocr_cache);
}

TEST_F(IntakeFixture, OpensEveryAcceptedKindOfFile) {
    cv::Mat rgba(1, 2, CV_8UC4);
    rgba.at<cv::Vec4b>(0, 0) = {10, 20, 30, 0};    // fully transparent: keeps its colour
    rgba.at<cv::Vec4b>(0, 1) = {40, 50, 60, 128};  // half transparent: not blended
    struct Case {
        std::string name;
        Bytes bytes;
        std::vector<std::uint8_t> rgb;  // empty: only the size is checked (lossy)
    };
    const Case cases[] = {
        {"rgb.png", encoded(red_blue(), ".png"), {255, 0, 0, 0, 0, 255}},
        {"UPPER.PNG", encoded(red_blue(), ".png"), {255, 0, 0, 0, 0, 255}},
        {"moving.apng", encoded(red_blue(), ".png"), {255, 0, 0, 0, 0, 255}},
        {"rgba.png", encoded(rgba, ".png"), {30, 20, 10, 60, 50, 40}},
        {"grey.png", encoded(cv::Mat(1, 2, CV_8UC1, cv::Scalar(77)), ".png"), {77, 77, 77, 77, 77, 77}},
        {"deep.png", encoded(cv::Mat(1, 2, CV_16UC3, cv::Scalar(0x1010, 0x8080, 0xFFFF)), ".png"),
         {0xFF, 0x80, 0x10, 0xFF, 0x80, 0x10}},
        {"deep-grey.png", encoded(cv::Mat(1, 2, CV_16UC1, cv::Scalar(0x4040)), ".png"),
         {0x40, 0x40, 0x40, 0x40, 0x40, 0x40}},
        {"palette.png", palette_png(), {200, 100, 50, 1, 2, 3}},
        {"shot.bmp", encoded(red_blue(), ".bmp"), {255, 0, 0, 0, 0, 255}},
        {"photo.Jpeg", encoded(cv::Mat(8, 8, CV_8UC3, cv::Scalar(40, 40, 40)), ".jpg"), {}},
        {"photo.jfif", encoded(cv::Mat(8, 8, CV_8UC3, cv::Scalar(40, 40, 40)), ".jpg"), {}},
    };
    // The fixture starts with no image, so the first accepted open must answer revision 1 and each
    // later one the next number.
    std::uint64_t revision = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Planted before every open, so each case shows that its own open cleared the cache.
        give_ocr_cache();
        const fs::path path = file(c.name, c.bytes);
        const Json info = answer_value(open(path));
        ASSERT_TRUE(info.is_object());
        EXPECT_EQ(info["revision"].get<std::uint64_t>(), ++revision);
        expect_consistent(state, info, path.string());
        EXPECT_EQ(state.session.lock()->source_path, path.string());
        // An empty rgb marks the lossy JPEG rows, which are checked only by width and first
        // channel.
        if (!c.rgb.empty()) {
            EXPECT_EQ(state.session.lock()->image->pixels, c.rgb);
        } else {
            const RgbPixmap& image = *state.session.lock()->image;
            EXPECT_EQ(image.width, 8u);
            EXPECT_NEAR(image.pixels[0], 40, 2);
        }
    }
}

TEST_F(IntakeFixture, RefusesBadFilesAndLeavesTheSessionAlone) {
    const Bytes png = encoded(red_blue(), ".png");
    // After this open the session is at revision 1 with good.png; every refusal below must leave
    // revision, path, cache and pixels exactly so.
    ASSERT_TRUE(open(file("good.png", png)).ok);
    give_ocr_cache();
    // A directory with an image name; its case is not written and expects empty text, so only the
    // "Cannot open image: " prefix is checked.
    fs::create_directories(dir / "folder.png");
    struct Case {
        std::string name;
        Bytes bytes;       // not written when the file is meant to be missing
        bool write;
        std::string text;  // part of the message after "Cannot open image: "
    };
    const Case cases[] = {
        {"lies.jpg", png, true, "JPEG decoder: the file is not a JPEG image"},
        {"lies.bmp", png, true, "BMP decoder"},
        {"empty.png", {}, true, "PNG decoder"},
        {"half.png", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)), true,
         "PNG decoder"},
        {"header-only.png", Bytes(png.begin(), png.begin() + 20), true, "PNG decoder"},
        {"noextension", png, true, "could not be determined"},
        {"trailing.", png, true, "could not be determined"},
        {".png", png, true, "could not be determined"},
        {"anim.gif", png, true, "not supported"},
        {"picture.WEBP", png, true, "not supported"},
        {"notes.xyz", png, true, "not recognized"},
        {"missing.png", {}, false, "No such file or directory"},
        {"missing.gif", {}, false, "No such file or directory"},
        {"folder.png", {}, false, ""},
        {"bomb.png", png_declaring(100000, 100000), true, "exceeds the decoding limit"},
        {"bomb.jpg", jpeg_declaring_maximum(), true, "exceeds the decoding limit"},
        {"bomb.bmp", bmp_declaring_huge(), true, "exceeds the decoding limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with write false open a path that is not a regular file: missing, or the directory
        // made above.
        const fs::path path = c.write ? file(c.name, c.bytes) : dir / c.name;
        const std::string message = error_message(open(path));
        EXPECT_TRUE(message.starts_with("Cannot open image: ")) << message;
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        auto session = state.session.lock();
        EXPECT_EQ(session->revision, 1u);
        EXPECT_EQ(session->source_path, (dir / "good.png").string());
        EXPECT_TRUE(session->ocr_cache);
        EXPECT_EQ(session->image->pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
    }
}

// Every prefix of a valid file either decodes or is refused with the message;
// none crashes or reads past the bytes it was given.
TEST_F(IntakeFixture, EveryTruncationIsDecodedOrRefused) {
    const cv::Mat image(3, 4, CV_8UC3, cv::Scalar(9, 99, 199));
    for (const char* ext : {".png", ".jpg", ".bmp"}) {
        const Bytes whole = encoded(image, ext);
        // Tries every length from 0 bytes up to one byte short, overwriting the same file each
        // time; success must add exactly one revision and failure none.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            const std::uint64_t before = state.session.lock()->revision;
            const CommandAnswer answer =
                open(file(std::string("cut") + ext, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))));
            if (answer.ok) {
                EXPECT_EQ(state.session.lock()->revision, before + 1);
            } else {
                EXPECT_TRUE(error_message(answer).starts_with("Cannot open image: ")) << ext << " " << length;
                EXPECT_EQ(state.session.lock()->revision, before);
            }
        }
    }
}

TEST_F(IntakeFixture, EachImageIsANewRevisionThatKeepsExportAndMapping) {
    const fs::path a = file("a.png", encoded(red_blue(), ".png"));
    ASSERT_TRUE(open(a).ok);
    // The export is prepared against revision 1 and a pseudonym is set before the CSV is captured,
    // so later steps can show that neither changes.
    const Json prepared = answer_value(call(state, "prepare_export", "{\"revision\":1,\"regions\":[]}"));
    ASSERT_TRUE(call(state, "relabel", "{\"value\":\"a@corp.net\",\"category\":\"email\"}").ok);
    const std::string csv = answer_value(call(state, "session_csv")).get<std::string>();

    // The same file again is a new revision; the path is answered as it was given.
    give_ocr_cache();
    // The "." component names the same file, yet the answer and the session keep the path as
    // spelled, not a normalised form.
    const std::string spelled = (dir.path() / "." / "a.png").string();
    const Json again = answer_value(call(state, "open_image", to_compact_text(Json{{"path", spelled}})));
    EXPECT_EQ(again["revision"], 2);
    expect_consistent(state, again, spelled);
    EXPECT_EQ(state.session.lock()->source_path, spelled);

    // A paste forgets the source path.
    clipboard->image = ClipboardImage{1, 1, {5, 6, 7, 8}};
    give_ocr_cache();
    const Json pasted = answer_value(call(state, "paste_image"));
    EXPECT_EQ(pasted["revision"], 3);
    // The answer names "(clipboard)" as its path, while the session's source_path is cleared.
    expect_consistent(state, pasted, "(clipboard)");
    EXPECT_FALSE(state.session.lock()->source_path);

    // Neither the prepared export nor the pseudonyms noticed the new images.
    EXPECT_EQ(state.session.lock()->prepared_export->id, prepared["id"].get<std::string>());
    EXPECT_EQ(state.session.lock()->prepared_export->source_path, a.string());
    EXPECT_EQ(answer_value(call(state, "session_csv")).get<std::string>(), csv);
    const std::string out = (dir / "out.png").string();
    EXPECT_EQ(call(state, "export_image",
                   to_compact_text(Json{{"snapshotId", prepared["id"]}, {"format", "png"}, {"quality", 0.9},
                                        {"outPath", out}})),
              ok_json("null"));
}

TEST_F(IntakeFixture, PasteChecksTheDeliveredBytes) {
    // With width and height both 0xFFFFFFFF, the byte count (2^32 − 1)² × 4 is larger than 2^64 −
    // 1, so a product computed in 64 bits would wrap.
    const std::uint32_t max = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        std::optional<ClipboardImage> image;
        std::string outcome;  // "" when accepted
        std::vector<std::uint8_t> rgb;
    };
    // RGBA bytes; the expected RGB is 1,2,3,4,5,6, so alpha is dropped and, unlike files, the
    // channel order stays as given.
    const std::vector<std::uint8_t> two = {1, 2, 3, 0, 4, 5, 6, 255};
    std::vector<std::uint8_t> longer = two;
    // Five extra bytes past width x height x 4 are ignored rather than refused.
    longer.insert(longer.end(), {9, 9, 9, 9, 9});
    const Case cases[] = {
        {"exactly width x height x 4", ClipboardImage{2, 1, two}, "", {1, 2, 3, 4, 5, 6}},
        {"more bytes than needed", ClipboardImage{2, 1, longer}, "", {1, 2, 3, 4, 5, 6}},
        {"one byte short", ClipboardImage{2, 1, {two.begin(), two.end() - 1}}, "Malformed clipboard image", {}},
        {"a size whose byte count overflows", ClipboardImage{max, max, two}, "Malformed clipboard image", {}},
        {"no image", std::nullopt, "No image on the clipboard", {}},
        {"no pixels", ClipboardImage{0, 1, {}}, "encode failed: ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clipboard->image = c.image;
        const std::uint64_t before = state.session.lock()->revision;
        const CommandAnswer answer = call(state, "paste_image");
        if (c.outcome.empty()) {
            const Json info = answer_value(answer);
            expect_consistent(state, info, "(clipboard)");
            EXPECT_EQ(state.session.lock()->image->pixels, c.rgb);
            EXPECT_EQ(state.session.lock()->revision, before + 1);
        } else {
            // Each refusal is matched by its leading text, and the revision must stay where it
            // was.
            EXPECT_TRUE(error_message(answer).starts_with(c.outcome)) << answer.json;
            EXPECT_EQ(state.session.lock()->revision, before);
        }
    }
}

TEST(PasteWithoutClipboard, IsNoImage) {
    ScratchDir dir;
    // Without open_clipboard in the config, paste answers the same error as an empty clipboard.
    AppState state{test_config(dir.path())};  // the platform gives no clipboard
    EXPECT_EQ(call(state, "paste_image"), err_text("No image on the clipboard"));
}

}  // namespace
}  // namespace murkline::app
