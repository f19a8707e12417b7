// Images shown to the page by address when their data URL would be too long:
// every command that shows one, the limit, and how long each one is held.
#include <gtest/gtest.h>

#include <functional>

#include "commands/image_store.hpp"
#include "image_test_files.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr std::string_view kOrigin = "murkline://app";

std::string regions_args(std::uint64_t revision, double w) {
    return to_compact_text(Json{{"revision", revision},
                                {"regions",
                                 Json::array({Json{{"id", "r"},
                                                   {"x", 0},
                                                   {"y", 0},
                                                   {"w", w},
                                                   {"h", 2},
                                                   {"style", {{"kind", "solid"}, {"fill", "black"}}},
                                                   {"is_protected", false}}})}});
}

struct PageImagesFixture : ::testing::Test {
    ScratchDir dir;
    FakeClipboard* clipboard = nullptr;
    AppState state{routed_config(0)};

    AppConfig routed_config(std::size_t max_data_url) {
        AppConfig config = with_fake_clipboard(test_config(dir.path()), clipboard);
        config.page_image_route = PageImageRoute{std::string(kOrigin), max_data_url};
        return config;
    }

    fs::path image_file(const cv::Mat& image) {
        const fs::path path = dir / "shot.png";
        write_bytes(path, encoded(image, ".png"));
        return path;
    }

    std::uint64_t revision() { return state.session.lock()->revision; }

    // What the page gets when it fetches `address`.
    std::optional<RgbPixmap> fetch(const std::string& address) {
        PngBytes png = take_page_image(state, address);
        if (!png) return std::nullopt;
        return decode_png_data_url(png_bytes_data_url(*png));
    }
};

// The image a command's answer shows: its data_url field, or the answer itself.
std::string shown_url(const CommandAnswer& answer) {
    const Json value = answer_value(answer);
    return value.is_object() ? value["data_url"].get<std::string>() : value.get<std::string>();
}

bool is_page_address(const std::string& url) {
    const std::string prefix = std::string(kOrigin) + "/shown/";
    if (!url.starts_with(prefix) || !url.ends_with(".png")) return false;
    const std::string id = url.substr(prefix.size(), url.size() - prefix.size() - 4);
    return Uuid::parse(id).has_value();
}

TEST_F(PageImagesFixture, EveryShownImageIsFetchedOnceFromItsAddress) {
    const cv::Mat source(2, 3, CV_8UC3, cv::Scalar(60, 50, 40));
    const RgbPixmap pixels = filled_image(3, 2, 40, 50, 60);
    RgbPixmap burned = pixels;
    for (std::uint32_t x = 0; x < 2; ++x) {
        for (std::uint32_t y = 0; y < 2; ++y) std::fill_n(burned.at(x, y), 3, 0);
    }
    clipboard->image = ClipboardImage{3, 2, std::vector<std::uint8_t>(24, 40)};
    for (std::size_t i = 0; i < clipboard->image->rgba.size(); i += 4) {
        clipboard->image->rgba[i + 1] = 50;
        clipboard->image->rgba[i + 2] = 60;
    }
    struct Case {
        const char* what;
        std::function<CommandAnswer()> run;
        const RgbPixmap& shows;
    };
    const Case cases[] = {
        {"open_image",
         [&] { return call(state, "open_image", to_compact_text(Json{{"path", image_file(source).string()}})); },
         pixels},
        {"paste_image", [&] { return call(state, "paste_image"); }, pixels},
        {"burn_preview", [&] { return call(state, "burn_preview", regions_args(revision(), 2)); }, burned},
        {"prepare_export", [&] { return call(state, "prepare_export", regions_args(revision(), 2)); }, burned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = shown_url(c.run());
        EXPECT_TRUE(is_page_address(url)) << url;
        EXPECT_EQ(fetch(url), c.shows);
        EXPECT_EQ(fetch(url), std::nullopt) << "served twice";
    }
    // The export still writes what it prepared.
    const fs::path out = dir / "out.png";
    const std::string id = state.session.lock()->prepared_export->id;
    ASSERT_TRUE(
        call(state, "export_image",
             to_compact_text(Json{{"snapshotId", id}, {"format", "png"}, {"quality", 0.9}, {"outPath", out.string()}}))
            .ok);
    EXPECT_EQ(decode_png_data_url(png_bytes_data_url(read_bytes(out))), burned);
}

TEST_F(PageImagesFixture, ADataUrlIsKeptUpToTheLimit) {
    const RgbPixmap image = filled_image(5, 4, 1, 2, 3);
    const std::size_t data_url_size = png_data_url(image)->size();
    struct Case {
        std::size_t limit;
        bool data_url;
    };
    for (const Case c : {Case{data_url_size, true}, Case{data_url_size - 1, false}}) {
        SCOPED_TRACE(c.limit);
        AppState routed(routed_config(c.limit));
        auto url = page_image_url(routed, PageImageKind::Intake, image);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->starts_with("data:image/png;base64,"), c.data_url) << *url;
    }
    // Without a route (nothing serves the page's scheme) every image is a data URL.
    AppState headless(test_config(dir.path()));
    EXPECT_TRUE(page_image_url(headless, PageImageKind::Intake, image)->starts_with("data:"));
}

TEST_F(PageImagesFixture, OnlyTheNewestImageOfAKindWaits) {
    const RgbPixmap first = filled_image(2, 2, 1, 1, 1), second = filled_image(2, 2, 2, 2, 2);
    const std::string old_intake = *page_image_url(state, PageImageKind::Intake, first);
    const std::string preview = *page_image_url(state, PageImageKind::Preview, first);
    const std::string new_intake = *page_image_url(state, PageImageKind::Intake, second);
    EXPECT_NE(old_intake, new_intake);
    EXPECT_EQ(fetch(old_intake), std::nullopt);
    EXPECT_EQ(fetch(new_intake), second);
    EXPECT_EQ(fetch(preview), first) << "another kind's newer image replaced the preview";
}

TEST_F(PageImagesFixture, OnlyTheExactAddressIsServed) {
    const RgbPixmap image = filled_image(2, 2, 7, 7, 7);
    const std::string url = *page_image_url(state, PageImageKind::Preview, image);
    std::string upper = url;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string near_misses[] = {
        "",
        std::string(kOrigin) + "/shown/",
        url.substr(0, url.size() - 1),
        url + "?x",
        url + "#x",
        url + "/",
        "/" + url,
        upper,
        "murkline://other" + url.substr(kOrigin.size()),
        url.substr(kOrigin.size()),
    };
    for (const std::string& miss : near_misses) EXPECT_FALSE(take_page_image(state, miss)) << miss;
    EXPECT_EQ(fetch(url), image);
}

TEST_F(PageImagesFixture, FinishingTheExportLetsGoOfItsUnfetchedImage) {
    {
        auto session = state.session.lock();
        store_new_image(*session, filled_image(4, 2, 9, 9, 9), std::nullopt);
    }
    auto prepare = [&] {
        const Json prepared = answer_value(call(state, "prepare_export", regions_args(revision(), 1)));
        return std::pair<std::string, std::string>(prepared["id"], prepared["data_url"]);
    };
    auto finish = [&](const std::string& id) {
        call(state, "finish_export", to_compact_text(Json{{"snapshotId", id}}));
    };
    const auto [old_id, old_url] = prepare();
    const auto [current_id, current_url] = prepare();
    finish(old_id);  // an earlier export's id: the current one and its image stay
    EXPECT_TRUE(fetch(current_url));
    const auto [last_id, last_url] = prepare();
    finish(last_id);
    EXPECT_EQ(fetch(last_url), std::nullopt);
}

}  // namespace
}  // namespace murkline::app
