#include <gtest/gtest.h>

#include "commands/asset_lookup.hpp"
#include "commands/model_location.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;

struct ModelLocationFixture : ::testing::Test {
    ScratchDir dir;  // dir/resources is the resource directory, dir/project the fallback base
    std::unique_ptr<AppState> state;

    void make_state(FakeEnvironment environment, bool with_resource_dir = true) {
        state = std::make_unique<AppState>(test_config(dir / "project", std::move(environment)));
        if (with_resource_dir) *state->resource_dir.lock() = dir / "resources";
    }
};

TEST_F(ModelLocationFixture, InstalledAssetsWinWhenTheyHoldTheDetectionModel) {
    touch(dir / "resources/assets/models/text-detection.onnx");
    make_state({{"MURKLINE_OCR_MODELS", (dir / "env").string()}});
    EXPECT_EQ(models_dir(*state), dir / "resources/assets/models");
    EXPECT_FALSE(ocr_ready(*state));  // the recognition model is missing
    touch(dir / "resources/assets/models/text-recognition.onnx");
    EXPECT_TRUE(ocr_ready(*state));
    EXPECT_EQ(call(*state, "ocr_ready"), ok_json("true"));
}

TEST_F(ModelLocationFixture, CandidatesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // relative to dir
        FakeEnvironment environment;
        std::string expected;  // relative to dir unless absolute or "."
    };
    const std::string base = dir.path().string();
    const Case cases[] = {
        {"assets without the detection model are skipped",
         {"resources/assets/models/text-recognition.onnx"},
         {{"MURKLINE_OCR_MODELS", base + "/env"}},
         base + "/env"},
        {"the development fallback base is tried next",
         {"project/assets/models/text-detection.onnx"},
         {{"MURKLINE_OCR_MODELS", base + "/env"}},
         base + "/project/assets/models"},
        {"the variable is not checked", {}, {{"MURKLINE_OCR_MODELS", base + "/does/not/exist"}}, base + "/does/not/exist"},
        {"an empty variable means the current directory", {}, {{"MURKLINE_OCR_MODELS", ""}}, ""},
        {"invalid UTF-8 counts as unset",
         {},
         {{"MURKLINE_OCR_MODELS", "\xff\xfe"}, {"XDG_DATA_HOME", base + "/xdg"}},
         base + "/xdg/murkline/models"},
        {"XDG data home", {}, {{"XDG_DATA_HOME", base + "/xdg"}, {"HOME", base + "/home"}}, base + "/xdg/murkline/models"},
        {"a relative XDG data home is ignored",
         {},
         {{"XDG_DATA_HOME", "relative"}, {"HOME", base + "/home"}},
         base + "/home/.local/share/murkline/models"},
        {"home", {}, {{"HOME", base + "/home"}}, base + "/home/.local/share/murkline/models"},
        {"no folder at all", {}, {}, "./murkline/models"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "resources");
        std::filesystem::remove_all(dir / "project");
        for (const std::string& file : c.files) touch(dir / file);
        make_state(c.environment);
        EXPECT_EQ(models_dir(*state), std::filesystem::path(c.expected)) << c.name;
    }
}

TEST_F(ModelLocationFixture, OcrReadyNeedsBothFilesInTheChosenDirectory) {
    const auto env = dir / "env";
    make_state({{"MURKLINE_OCR_MODELS", env.string()}});
    EXPECT_FALSE(ocr_ready(*state));
    touch(env / "text-recognition.onnx");
    EXPECT_FALSE(ocr_ready(*state));
    std::filesystem::create_directories(env / "text-detection.onnx");  // any kind of entry counts
    EXPECT_TRUE(ocr_ready(*state));
}

TEST_F(ModelLocationFixture, ResolveAssetTriesTheResourceDirectoryThenTheFallback) {
    make_state({}, /*with_resource_dir=*/false);
    EXPECT_FALSE(resolve_asset(*state, "assets/models"));
    std::filesystem::create_directories(dir / "project/assets/models");
    EXPECT_EQ(resolve_asset(*state, "assets/models"), dir / "project/assets/models");
    *state->resource_dir.lock() = dir / "resources";
    std::filesystem::create_directories(dir / "resources/assets/models");  // empty still counts
    EXPECT_EQ(resolve_asset(*state, "assets/models"), dir / "resources/assets/models");
}

}  // namespace
}  // namespace murkline::app
