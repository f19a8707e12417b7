#include <gtest/gtest.h>

#include "commands/image_store.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;

std::string region_json(double x, double y, double w, double h, const char* kind = "solid",
                        const char* fill = "black", bool is_protected = false) {
    return to_compact_text(Json{{"id", "r"},
                                {"x", x},
                                {"y", y},
                                {"w", w},
                                {"h", h},
                                {"style", {{"kind", kind}, {"fill", fill}}},
                                {"is_protected", is_protected}});
}

std::string burn_args(std::uint64_t revision, const std::vector<std::string>& regions) {
    std::string list;
    for (const std::string& region : regions) list += (list.empty() ? "" : ",") + region;
    return "{\"revision\":" + std::to_string(revision) + ",\"regions\":[" + list + "]}";
}

struct PreviewFixture : ::testing::Test {
    ScratchDir dir;
    AppState state{test_config(dir.path())};

    std::uint64_t store(const RgbPixmap& image, std::optional<std::string> path = std::nullopt) {
        auto session = state.session.lock();
        return store_new_image(*session, image, std::move(path));
    }
    RgbPixmap decoded(const CommandAnswer& answer) {
        const Json value = answer_value(answer);
        const std::string url = value.is_object() ? value["data_url"].get<std::string>() : value.get<std::string>();
        auto image = decode_png_data_url(url);
        EXPECT_TRUE(image.has_value());
        return image.value_or(RgbPixmap());
    }
};

// Every pixel inside [x0, x1) x [y0, y1) has `inside`, every other the source colour.
void expect_box(const RgbPixmap& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                std::uint8_t inside, std::uint8_t outside) {
    int wrong = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            const std::uint8_t want = in ? inside : outside;
            const std::uint8_t* px = image.at(x, y);
            if (px[0] != want || px[1] != want || px[2] != want) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PreviewFixture, RevisionIsCheckedBeforeTheImage) {
    EXPECT_EQ(call(state, "burn_preview", burn_args(1, {})), err_text("Image changed"));
    EXPECT_EQ(call(state, "prepare_export", burn_args(1, {})),
              err_text("Image changed \u2014 review it before exporting"));
    EXPECT_EQ(call(state, "burn_preview", burn_args(0, {})), err_text("No image loaded"));
    EXPECT_EQ(call(state, "prepare_export", burn_args(0, {})), err_text("No image loaded"));
}

TEST_F(PreviewFixture, PreviewBurnsInsideTheRegionsOnly) {
    const RgbPixmap source = filled_image(40, 30, 200, 200, 200);
    const std::uint64_t revision = store(source);
    EXPECT_EQ(decoded(call(state, "burn_preview", burn_args(revision, {}))), source);
    const RgbPixmap burned =
        decoded(call(state, "burn_preview", burn_args(revision, {region_json(5.5, 4, 10, 6, "solid", "white")})));
    expect_box(burned, 5, 4, 16, 10, 255, 200);
    // A protected region is left as it is; so is the session image.
    const RgbPixmap untouched = decoded(call(
        state, "burn_preview", burn_args(revision, {region_json(0, 0, 40, 30, "solid", "black", true)})));
    EXPECT_EQ(untouched, source);
    EXPECT_EQ(*state.session.lock()->image, source);
    EXPECT_FALSE(state.session.lock()->prepared_export);
}

TEST_F(PreviewFixture, PreparedExportsAreReplacedAndReleasedById) {
    const std::uint64_t revision = store(filled_image(20, 10, 100, 100, 100), "/shots/a.png");
    const Json first = answer_value(call(state, "prepare_export", burn_args(revision, {region_json(0, 0, 5, 5)})));
    const Json second = answer_value(call(state, "prepare_export", burn_args(revision, {region_json(0, 0, 10, 10)})));
    const std::string first_id = first["id"], second_id = second["id"];
    EXPECT_EQ(first_id.size(), 36u);
    EXPECT_NE(first_id, second_id);
    EXPECT_EQ(first_id[14], '4');
    {
        auto session = state.session.lock();
        ASSERT_TRUE(session->prepared_export);
        EXPECT_EQ(session->prepared_export->id, second_id);
        EXPECT_EQ(session->prepared_export->source_path, "/shots/a.png");
        expect_box(session->prepared_export->image, 0, 0, 10, 10, 0, 100);
    }
    // The answer shows exactly the prepared pixels.
    const RgbPixmap shown = decoded(call(state, "prepare_export", burn_args(revision, {region_json(0, 0, 10, 10)})));
    EXPECT_EQ(shown, state.session.lock()->prepared_export->image);
    const std::string third_id = state.session.lock()->prepared_export->id;

    EXPECT_EQ(call(state, "finish_export", to_compact_text(Json{{"snapshotId", first_id}})), ok_json("null"));
    EXPECT_TRUE(state.session.lock()->prepared_export);
    // A new image does not touch the prepared export.
    store(filled_image(3, 3, 1, 2, 3));
    expect_box(state.session.lock()->prepared_export->image, 0, 0, 10, 10, 0, 100);
    EXPECT_EQ(call(state, "finish_export", to_compact_text(Json{{"snapshotId", third_id}})), ok_json("null"));
    EXPECT_FALSE(state.session.lock()->prepared_export);
}

TEST_F(PreviewFixture, APastedImageIsPreparedWithoutSourcePath) {
    const std::uint64_t revision = store(filled_image(4, 4, 9, 9, 9));
    ASSERT_TRUE(call(state, "prepare_export", burn_args(revision, {})).ok);
    EXPECT_FALSE(state.session.lock()->prepared_export->source_path);
}

TEST(DataUrl, Base64Padding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, encoded] : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(plain.data());
        EXPECT_EQ(base64_encode({bytes, plain.size()}), encoded) << plain;
    }
    auto url = png_data_url(filled_image(3, 2, 1, 2, 3));
    ASSERT_TRUE(url.ok());
    EXPECT_TRUE(url->starts_with("data:image/png;base64,iVBORw0KGgo"));
    EXPECT_EQ(decode_png_data_url(*url), filled_image(3, 2, 1, 2, 3));
}

}  // namespace
}  // namespace murkline::app
