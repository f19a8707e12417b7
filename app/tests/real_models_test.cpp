// End to end with the real OCR models (skipped when they are not installed):
// a rendered screenshot is analysed and its regions burned.
#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "commands/image_store.hpp"
#include "commands/model_location.hpp"
#include "screenshot_render.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;

struct RealModels : ::testing::Test {
    std::unique_ptr<AppState> state;
    RgbPixmap screenshot;
    std::uint64_t revision = 0;

    void SetUp() override {
        state = std::make_unique<AppState>();
        if (!ocr_ready(*state)) {
            GTEST_SKIP() << "OCR models not installed in " << models_dir(*state) << " (run tools/build-models)";
        }
        auto font = screenshot_font();
        if (!font) GTEST_SKIP() << "no DejaVu font to render the screenshot with";
        screenshot = render_screenshot(1280, 400, planted_secrets(), *font);
        auto session = state->session.lock();
        revision = store_new_image(*session, screenshot, std::nullopt);
    }

    Json analyze(const std::string& profile) {
        return answer_value(call(*state, "analyze",
                                 to_compact_text(Json{{"revision", revision}, {"profileId", profile},
                                                      {"allowlist", Json::array()}})));
    }
};

bool inside(const Json& region, std::uint32_t x, std::uint32_t y) {
    const double left = std::floor(region["x"].get<double>());
    const double top = std::floor(region["y"].get<double>());
    const double right = std::ceil(region["x"].get<double>() + region["w"].get<double>());
    const double bottom = std::ceil(region["y"].get<double>() + region["h"].get<double>());
    return x >= left && x < right && y >= top && y < bottom;
}

TEST_F(RealModels, AnalyzeFindsThePlantedValuesAndBurningCoversThem) {
    const Json regions = analyze("public-blog");
    std::map<std::string, std::string> found;  // category -> value
    for (const Json& region : regions) found[region["category"].get<std::string>()] = region["value"];
    EXPECT_EQ(found["email"], "alice.moreau@brightwave.io") << regions.dump();
    EXPECT_EQ(found["ipv4"], "52.14.233.7") << regions.dump();
    EXPECT_EQ(found["githubToken"], "ghp_R8fK2mQ7vXa9TbW3nYc5pHd4sNe6gJu2kZw7") << regions.dump();

    // Solid black bars: every pixel in a region black, every other as rendered.
    for (const char* command : {"burn_preview", "prepare_export"}) {
        const Json answer = answer_value(
            call(*state, command, to_compact_text(Json{{"revision", revision}, {"regions", regions}})));
        const std::string url = answer.is_object() ? answer["data_url"].get<std::string>() : answer.get<std::string>();
        const auto burned = decode_png_data_url(url);
        ASSERT_TRUE(burned) << command;
        int wrong_inside = 0, wrong_outside = 0;
        for (std::uint32_t y = 0; y < burned->height; ++y) {
            for (std::uint32_t x = 0; x < burned->width; ++x) {
                const bool covered = std::any_of(regions.begin(), regions.end(),
                                                 [&](const Json& region) { return inside(region, x, y); });
                const std::uint8_t* got = burned->at(x, y);
                const std::uint8_t* was = screenshot.at(x, y);
                if (covered && (got[0] | got[1] | got[2]) != 0) ++wrong_inside;
                if (!covered && !std::equal(got, got + 3, was)) ++wrong_outside;
            }
        }
        EXPECT_EQ(wrong_inside, 0) << command;
        EXPECT_EQ(wrong_outside, 0) << command;
    }

    // The second analysis of the same revision reads nothing again and keeps the labels.
    const Json again = analyze("pentest-report");
    for (const Json& region : again) {
        if (region["category"] == "email") {
            EXPECT_EQ(region["label"], "[EMAIL-1]");
        }
    }
}

}  // namespace
}  // namespace murkline::app
