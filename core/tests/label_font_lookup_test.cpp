#include "redaction/label_font_lookup.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "burn_engine_fixtures.hpp"

namespace murkline {
namespace {

namespace fs = std::filesystem;

class LabelFontLookup : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "murkline-font-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // A directory holding assets/DejaVuSansMono.ttf with the given content:
    // the real font, or the given bytes.
    fs::path asset_dir(const std::string& name, const std::string* bytes = nullptr) {
        const fs::path dir = root_ / name;
        fs::create_directories(dir / "assets");
        if (bytes == nullptr) {
            fs::copy_file(testing::kMonoFontPath, dir / kLabelFontAsset);
        } else {
            std::ofstream(dir / kLabelFontAsset, std::ios::binary) << *bytes;
        }
        return dir;
    }

    fs::path root_;
};

TEST_F(LabelFontLookup, FollowsResourceDirThenDevelopmentBaseThenSystemPaths) {
    const std::string empty;
    const std::string junk = "not a font at all";
    const fs::path good = asset_dir("good");
    const fs::path zero = asset_dir("zero", &empty);
    const fs::path bad = asset_dir("bad", &junk);
    const fs::path none = root_ / "none";
    const std::vector<fs::path> no_system;
    const std::vector<fs::path> system = {root_ / "missing.ttf", bad / kLabelFontAsset, testing::kMonoFontPath};

    struct Case {
        const char* name;
        std::optional<fs::path> resource_dir;
        fs::path base;
        const std::vector<fs::path>* system_paths;
        bool found;
    };
    const Case cases[] = {
        {"asset under the resource directory", good, none, &no_system, true},
        {"no resource directory: the development base", std::nullopt, good, &no_system, true},
        {"resource directory without the asset: the development base", none, good, &no_system, true},
        {"empty asset: on to the system paths", zero, none, &system, true},
        // The asset found is the one tried; a broken one does not send the
        // lookup to the development base.
        {"empty asset, nothing else but the base", zero, good, &no_system, false},
        {"malformed asset and malformed system font", bad, none, &system, true},
        {"nothing anywhere", std::nullopt, none, &no_system, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_label_font(c.resource_dir, c.base, *c.system_paths).has_value(), c.found) << c.name;
    }
}

TEST_F(LabelFontLookup, ResolvesDirectoriesAsAssets) {
    fs::create_directories(root_ / "res" / "assets" / "models");
    EXPECT_EQ(resolve_asset_path(root_ / "res", root_ / "none", "assets/models"), root_ / "res" / "assets/models");
    EXPECT_EQ(resolve_asset_path(std::nullopt, root_ / "res", "assets/models"), root_ / "res" / "assets/models");
    EXPECT_EQ(resolve_asset_path(root_ / "none", root_ / "none", "assets/models"), std::nullopt);
}

TEST(LabelFontDefaults, TheInstalledAssetAndSystemPathsAreUsable) {
    EXPECT_EQ(system_label_font_paths().size(), 8u);
    EXPECT_EQ(system_label_font_paths()[0], testing::kMonoFontPath);
    EXPECT_TRUE(load_label_font(std::nullopt).has_value());
}

}  // namespace
}  // namespace murkline
