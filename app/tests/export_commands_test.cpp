// export_image and copy_redacted: the overwrite guard, the format word, what a
// failed export leaves behind, expired snapshots and the two clipboard formats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <opencv2/core.hpp>

#include "commands/image_conversion.hpp"
#include "image_test_files.hpp"
#include "platform/dib_v5.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Expected answer whenever the output path names the file that was opened.
constexpr const char* kRefusal = "Refusing to overwrite the source file";

// Runs the test body inside `dir`, so that relative spellings resolve there.
class CurrentDirectory {
public:
    // Changes the working directory of the whole process for the scope and restores the saved one
    // on destruction, so relative paths in a test resolve inside the scratch directory.
    explicit CurrentDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDirectory() { fs::current_path(saved_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path saved_;
};

// Collects every file below `dir`, at any depth, whose name starts with ".tmp"; the tests expect
// none after an export, failed or not.
std::vector<std::string> temporary_files(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(".tmp")) found.push_back(entry.path().string());
    }
    return found;
}

// Builds export_image arguments; quality defaults to 0.9.
std::string export_args(const std::string& id, const std::string& out, const std::string& format = "png",
                        double quality = 0.9) {
    return to_compact_text(Json{{"snapshotId", id}, {"format", format}, {"quality", quality}, {"outPath", out}});
}
std::string id_args(const std::string& id) { return to_compact_text(Json{{"snapshotId", id}}); }

// State wired to a fake clipboard over a scratch directory, with helpers that open and prepare
// exports.
struct ExportFixture : ::testing::Test {
    ScratchDir dir;
    // Declared before `state`, so its null initializer runs before with_fake_clipboard is handed
    // it and cannot undo what that call stores.
    FakeClipboard* clipboard = nullptr;
    AppState state{with_fake_clipboard(test_config(dir.path()), clipboard)};
    // PNG bytes of the two-colour test image, written as the source file and compared after each
    // refused export.
    const Bytes source_bytes = encoded(red_blue(), ".png");

    // Opens `spelling` (written as the source file `file` first) and prepares its export.
    std::string open_and_prepare(const std::string& spelling) {
        // Opening gives a new revision each time, so each case prepares from a freshly opened
        // image.
        const Json info = answer_value(call(state, "open_image", to_compact_text(Json{{"path", spelling}})));
        return prepare(info["revision"].get<std::uint64_t>());
    }
    std::string prepare(std::uint64_t revision) {
        // An empty region list; the answer's id is the snapshot id that export_image and
        // copy_redacted take.
        const Json prepared =
            answer_value(call(state, "prepare_export", "{\"revision\":" + std::to_string(revision) + ",\"regions\":[]}"));
        return prepared["id"].get<std::string>();
    }
    // A prepared export of `image` as a pasted image would leave it.
    std::string prepared_directly(RgbPixmap image) {
        // Puts the prepared export straight into the session under the id "snap" with no source
        // path, replacing any earlier one.
        state.session.lock()->prepared_export = PreparedExport{"snap", std::move(image), std::nullopt};
        return "snap";
    }
};

TEST_F(ExportFixture, GuardRefusesTheSourceByEverySpelling) {
    const CurrentDirectory inside(dir.path());
    fs::create_directories("a");
    write_bytes("a/x.png", source_bytes);
    fs::create_symlink("a/x.png", "link.png");
    fs::create_directory_symlink("a", "linkdir");
    fs::create_directory_symlink(dir / "a", "absolute-linkdir");
    fs::create_directories("b");
    fs::create_directory_symlink("../a", "b/up-to-a");
    fs::create_hard_link("a/x.png", "hard.png");
    const std::string absolute = (dir / "a" / "x.png").string();
    struct Case { std::string source; std::string out; };
    // Each pair is a spelling used to open the source and a spelling used as the output: extra
    // separators, dot segments, a trailing slash, relative and absolute forms, symbolic links to
    // the file and to its directory, and a link reached through another directory.
    const Case cases[] = {
        {"a/x.png", "a/x.png"},       {"a/x.png", "./a/x.png"},     {"./a/x.png", "a/x.png"},
        {"a/x.png", "a//x.png"},      {"a/x.png", "a/./x.png"},     {"a/x.png", "a/x.png/"},
        {"a/x.png", "a/x.png/."},     {"a/x.png", ".//a///x.png"},
        {"a/x.png", "a/../a/x.png"},  {"a/x.png", absolute},        {absolute, "a/x.png"},
        {"a/x.png", "link.png"},      {"link.png", "a/x.png"},      {"a/x.png", "linkdir/x.png"},
        {"a/x.png", "linkdir/../a/x.png"}, {"a/x.png", "absolute-linkdir/x.png"}, {"a/x.png", "b/up-to-a/x.png"},
        // Another name of the same file.
        {"a/x.png", "hard.png"},      {"hard.png", absolute},
        // ".." after a directory the write would create leads back out of it.
        {"a/x.png", "a/missing/../x.png"},           {"a/x.png", "missing/../a/x.png"},
        {"a/x.png", "a/missing/deeper/../../x.png"}, {"a/x.png", (dir / "a" / "missing" / ".." / "x.png").string()},
        {"a/x.png", "missing/../linkdir/x.png"},     {"a/x.png", "linkdir/missing/../x.png"},
        {"a/x.png", "b/missing/../up-to-a/x.png"},   {"a/x.png", "missing/./../hard.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.out);
        const std::string id = open_and_prepare(c.source);
        // Every spelling is refused, and the files and the link are left as they were.
        EXPECT_EQ(call(state, "export_image", export_args(id, c.out)), err_text(kRefusal));
        EXPECT_EQ(read_bytes("a/x.png"), source_bytes);
        EXPECT_EQ(read_bytes("hard.png"), source_bytes);
        EXPECT_TRUE(fs::is_symlink("link.png"));
        // The refusal comes before any directory named in the output path is created.
        EXPECT_FALSE(fs::exists("missing") || fs::exists("a/missing") || fs::exists("b/missing"));
    }
    // Nothing is left behind from any of the refused writes.
    EXPECT_TRUE(temporary_files(".").empty());
}

TEST_F(ExportFixture, GuardLetsOtherFilesAndPastedImagesThrough) {
    const fs::path source = dir / "x.png";
    write_bytes(source, source_bytes);
    const std::string id = open_and_prepare(source.string());
    // Another extension, and (on a case-sensitive file system) another letter case, are other files.
    // ".." through a new directory to another name is another file too.
    for (const char* name : {"x.jpg", "X.PNG", "new/dir/x.png", "other/../y.png", "other/deeper/../x.png"}) {
        // Each of these succeeds, creating directories such as new/dir as needed.
        EXPECT_EQ(call(state, "export_image", export_args(id, (dir / name).string())), ok_json("null")) << name;
        EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    }
    EXPECT_EQ(read_bytes(source), source_bytes);

    // A pasted image has no source: it may replace the file that was opened.
    clipboard->image = ClipboardImage{1, 1, {7, 7, 7, 255}};
    const std::uint64_t revision = answer_value(call(state, "paste_image"))["revision"].get<std::uint64_t>();
    const std::string pasted = prepare(revision);
    // The pasted image has no source path, so writing over x.png is allowed.
    EXPECT_EQ(call(state, "export_image", export_args(pasted, source.string())), ok_json("null"));
    cv::Mat written = cv::imread(source.string());
    ASSERT_EQ(written.total(), 1u);
    // imread returns blue, green, red order, which for 7, 7, 7 is the same.
    EXPECT_EQ(written.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 7, 7));
}

TEST_F(ExportFixture, FormatWordChoosesJpegOnlyWhenSpelledExactly) {
    // Random pixels make the JPEG size depend clearly on quality.
    cv::Mat noise(32, 32, CV_8UC3);
    cv::randu(noise, 0, 255);
    write_bytes(dir / "noise.png", encoded(noise, ".png"));
    const std::string id = open_and_prepare((dir / "noise.png").string());
    const Bytes png_magic = {0x89, 'P', 'N', 'G'};
    const Bytes jpeg_magic = {0xFF, 0xD8, 0xFF};
    struct Case { std::string format; bool jpeg; };
    for (const Case& c : {Case{"jpg", true}, Case{"jpeg", true}, Case{"JPEG", false}, Case{"Jpg", false},
                          Case{"png", false}, Case{"", false}, Case{"gif", false}}) {
        // Every output name ends in .jpg, so only the format word can pick JPEG: the exact
        // lowercase jpg and jpeg do, while other letter cases, png, an empty word and gif all give
        // PNG.
        const fs::path out = dir / ("out-" + c.format + ".jpg");
        ASSERT_EQ(call(state, "export_image", export_args(id, out.string(), c.format)), ok_json("null")) << c.format;
        const Bytes bytes = read_bytes(out);
        const Bytes& magic = c.jpeg ? jpeg_magic : png_magic;
        // Compares the leading bytes with the PNG or JPEG signature.
        EXPECT_TRUE(std::equal(magic.begin(), magic.end(), bytes.begin())) << c.format;
    }
    // The quality reaches the JPEG encoder and plays no part for PNG.
    auto size_at = [&](const std::string& format, double quality) {
        const fs::path out = dir / "q.out";
        EXPECT_EQ(call(state, "export_image", export_args(id, out.string(), format, quality)), ok_json("null"));
        return read_bytes(out);
    };
    EXPECT_LT(size_at("jpg", 0.1).size(), size_at("jpg", 0.9).size());
    EXPECT_EQ(size_at("png", 0.1), size_at("png", 1.0));
}

TEST_F(ExportFixture, FailedExportLeavesTargetAsItWasAndNoTemporaryFile) {
    const fs::path existing = dir / "keep.jpg";
    write_bytes(existing, {1, 2, 3});
    fs::create_directories(dir / "a-directory.png");
    write_bytes(dir / "plain-file", {4});

    // Too wide for JPEG: the encoder refuses before anything is written.
    const std::string wide = prepared_directly(RgbPixmap(70000, 1));
    const std::string encode_failure = error_message(call(state, "export_image", export_args(wide, existing.string(), "jpg")));
    EXPECT_TRUE(encode_failure.starts_with("encode failed: ")) << encode_failure;
    EXPECT_EQ(read_bytes(existing), (Bytes{1, 2, 3}));

    const std::string id = prepared_directly(filled_image(2, 2, 1, 2, 3));
    // A directory in the way of the target, and a path below a regular file, both fail while
    // writing.
    for (const fs::path& out : {dir / "a-directory.png", dir / "plain-file" / "below.png"}) {
        const std::string message = error_message(call(state, "export_image", export_args(id, out.string())));
        EXPECT_TRUE(message.starts_with("io error: ")) << message;
    }
    // The directory stays empty, the plain file keeps its one byte and no temporary file remains.
    EXPECT_TRUE(fs::is_directory(dir / "a-directory.png"));
    EXPECT_TRUE(fs::is_empty(dir / "a-directory.png"));
    EXPECT_EQ(read_bytes(dir / "plain-file"), (Bytes{4}));
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    // The failures did not use up the prepared export.
    EXPECT_EQ(call(state, "export_image", export_args(id, (dir / "fine.png").string())), ok_json("null"));
}

// Only the most recent prepared export is valid: preparing again replaces the first, an unknown id
// and an empty id are refused the same way, and finish_export ends the second.
TEST_F(ExportFixture, ExpiredSnapshotsAreRefusedByBothCommands) {
    write_bytes(dir / "x.png", source_bytes);
    const std::string first = open_and_prepare((dir / "x.png").string());
    const std::string second = prepare(1);
    const std::string out = (dir / "out.png").string();
    for (const std::string& stale : {first, std::string("not-an-id"), std::string()}) {
        EXPECT_EQ(call(state, "export_image", export_args(stale, out)), err_text("Export expired")) << stale;
        EXPECT_EQ(call(state, "copy_redacted", id_args(stale)), err_text("Export expired")) << stale;
    }
    // A valid export is not used up: it can be exported and copied, and stays until finish_export.
    EXPECT_EQ(call(state, "export_image", export_args(second, out)), ok_json("null"));
    EXPECT_EQ(call(state, "copy_redacted", id_args(second)), ok_json("null"));
    EXPECT_EQ(call(state, "finish_export", id_args(second)), ok_json("null"));
    EXPECT_EQ(call(state, "export_image", export_args(second, out)), err_text("Export expired"));
    EXPECT_EQ(call(state, "copy_redacted", id_args(second)), err_text("Export expired"));
    // Only the one successful copy reached the clipboard.
    EXPECT_EQ(clipboard->writes, 1);
}

TEST_F(ExportFixture, CopyOffersRgbaPngAndTheBitmapBlock) {
    RgbPixmap image(2, 1);
    // Each pixel is red, green, blue, so the first is 10, 20, 30.
    image.pixels = {10, 20, 30, 1, 2, 3};
    const std::string id = prepared_directly(image);
    ASSERT_EQ(call(state, "copy_redacted", id_args(id)), ok_json("null"));

    const Bytes& png = clipboard->written_png;
    // Bytes 24 and 25 come after the 8-byte signature, the IHDR length and type (8) and its width
    // and height (8).
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // colour type: RGBA
    cv::Mat decoded = cv::imdecode(png, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(decoded.type(), CV_8UC4);
    // imdecode gives blue, green, red, alpha, with alpha 255 added to the RGB pixels.
    EXPECT_EQ(decoded.at<cv::Vec4b>(0, 0), cv::Vec4b(30, 20, 10, 255));
    EXPECT_EQ(decoded.at<cv::Vec4b>(0, 1), cv::Vec4b(3, 2, 1, 255));

    const Bytes& bitmap = clipboard->written_bitmap;
    ASSERT_EQ(bitmap.size(), 132u);
    // The bitmap block is the one build_dib_v5 makes from the image widened to RGBA: 124 header
    // bytes plus two 4-byte pixels.
    EXPECT_EQ(bitmap, *build_dib_v5(rgba_from_rgb(image), 2, 1));
    EXPECT_EQ(Bytes(bitmap.begin() + 124, bitmap.end()), (Bytes{30, 20, 10, 255, 3, 2, 1, 255}));
}

TEST_F(ExportFixture, FailedCopyKeepsTheClipboardHandleAndTheExport) {
    const std::string id = prepared_directly(filled_image(1, 1, 5, 5, 5));
    clipboard->write_failure = "Unknown error while interacting with the clipboard: lost";
    // The clipboard's failure message is returned as it is, and the prepared export stays.
    EXPECT_EQ(call(state, "copy_redacted", id_args(id)), err_text(*clipboard->write_failure));
    EXPECT_TRUE(state.session.lock()->prepared_export);
    clipboard->write_failure.reset();
    // The handle made on first use is reused (the platform would give no second one).
    EXPECT_EQ(call(state, "copy_redacted", id_args(id)), ok_json("null"));
    // Only the successful write is counted.
    EXPECT_EQ(clipboard->writes, 1);
}

TEST_F(ExportFixture, ImageThatCannotBeEncodedLeavesTheClipboardAlone) {
    // A 0 x 0 image cannot be encoded, so the copy fails before anything is written to the
    // clipboard.
    const std::string id = prepared_directly(RgbPixmap(0, 0));
    EXPECT_EQ(call(state, "copy_redacted", id_args(id)),
              err_text("The image or the text that was about the be transferred to/from the clipboard could not be "
                       "converted to the appropriate format."));
    EXPECT_EQ(clipboard->writes, 0);
    EXPECT_EQ(clipboard->sequence, 1u);
}

// Without a fake clipboard in the config, copying is answered as an inaccessible clipboard.
TEST(CopyWithoutClipboard, IsReportedAsInaccessible) {
    ScratchDir dir;
    AppState state{test_config(dir.path())};
    state.session.lock()->prepared_export = PreparedExport{"snap", filled_image(1, 1, 1, 1, 1), std::nullopt};
    EXPECT_EQ(call(state, "copy_redacted", id_args("snap")),
              err_text("The native clipboard is not accessible due to being held by another party."));
}

}  // namespace
}  // namespace murkline::app
