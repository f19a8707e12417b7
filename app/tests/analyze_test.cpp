/*
 * Exercises the analyze command through call(), with a FakeOcr and a scratch directory. The tests
 * cover model discovery and build retries, stale revisions, one OCR read per revision, the fields
 * of each region, profile choice, the allowlist, and what session_clear keeps. Each test starts
 * from a fresh AppState built by test_config. store_image puts a white 400x100 image in the
 * session and returns its revision.
 */
#include <gtest/gtest.h>

#include "commands/analyze.hpp"
#include "commands/image_store.hpp"
#include "commands/model_location.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;

// Compact JSON arguments; the allowlist defaults to an empty array.
std::string analyze_args(std::uint64_t revision, const std::string& profile, const Json& allowlist = Json::array()) {
    return to_compact_text(Json{{"revision", revision}, {"profileId", profile}, {"allowlist", allowlist}});
}

struct AnalyzeFixture : ::testing::Test {
    ScratchDir dir;
    FakeOcr ocr;
    std::unique_ptr<AppState> state;

    void SetUp() override {
        // The first and third lines hold the same address in different letter case, so tests can
        // check that both share one label.
        ocr.lines = {
            ocr_line("mail alice@corp-mail.net now", 10, 10),
            ocr_line("hosts 10.1.2.3 and 8.8.4.4", 10, 40),
            ocr_line("again ALICE@corp-mail.net", 10, 70),
        };
        make_state({});
    }
    // Replaces the whole state so a new environment takes effect. The fake OCR and its counters
    // carry over.
    void make_state(FakeEnvironment environment) {
        state = std::make_unique<AppState>(test_config(dir.path(), std::move(environment), ocr.builder()));
    }
    void install_models(const std::filesystem::path& models) {
        touch(models / "text-detection.onnx");
        touch(models / "text-recognition.onnx");
    }
    std::uint64_t store_image() {
        // The session lock is held only while storing.
        auto session = state->session.lock();
        return store_new_image(*session, filled_image(400, 100, 255, 255, 255), std::nullopt);
    }
    Json analyze_ok(std::uint64_t revision, const std::string& profile, const Json& allowlist = Json::array()) {
        // answer_value unwraps a successful answer.
        return answer_value(call(*state, "analyze", analyze_args(revision, profile, allowlist)));
    }
    static std::vector<std::string> values(const Json& regions) {
        std::vector<std::string> out;
        for (const Json& region : regions) out.push_back(region["value"].get<std::string>());
        return out;
    }
};

TEST_F(AnalyzeFixture, MissingModelsAreReportedFirstAndTheNextCallBuilds) {
    const auto models = dir / "elsewhere/models";
    // Points the model lookup at a directory that does not exist yet.
    make_state({{"MURKLINE_OCR_MODELS", models.string()}});
    const std::string missing = "OCR models not found in " + models.string() +
                                ". Download text-detection.onnx and text-recognition.onnx from " +
                                std::string(kModelDownloadLocation) + " into that directory.";
    // The missing models are reported even though revision 5 would also be stale.
    EXPECT_EQ(call(*state, "analyze", analyze_args(5, "x")), err_text(missing));
    touch(models / "text-detection.onnx");
    // Revision 0 matches the fresh session. With one file still missing, the error stays the same
    // and nothing is built.
    EXPECT_EQ(call(*state, "analyze", analyze_args(0, "x")), err_text(missing));
    EXPECT_EQ(ocr.build_dirs.size(), 0u);

    touch(models / "text-recognition.onnx");
    // With both files present, the build succeeds and the image check comes next. The second call
    // reuses the service, so builds stays 1.
    EXPECT_EQ(call(*state, "analyze", analyze_args(0, "x")), err_text("No image loaded"));
    EXPECT_EQ(call(*state, "analyze", analyze_args(0, "x")), err_text("No image loaded"));
    EXPECT_EQ(ocr.builds, 1);
    EXPECT_EQ(ocr.build_dirs, std::vector<std::filesystem::path>{models});
}

TEST_F(AnalyzeFixture, AFailedBuildIsTriedAgain) {
    install_models(dir / "assets/models");
    // Makes every build attempt fail with this text, which analyze wraps in "OCR engine error: ".
    ocr.build_failure = "model has no inputs";
    EXPECT_EQ(call(*state, "analyze", analyze_args(0, "x")), err_text("OCR engine error: model has no inputs"));
    EXPECT_EQ(call(*state, "analyze", analyze_args(0, "x")), err_text("OCR engine error: model has no inputs"));
    ocr.build_failure.reset();
    EXPECT_EQ(call(*state, "analyze", analyze_args(0, "x")), err_text("No image loaded"));
    // Each of the three calls tried a build; only the last succeeded, which is what builds counts.
    EXPECT_EQ(ocr.build_dirs.size(), 3u);
    EXPECT_EQ(ocr.builds, 1);
}

TEST_F(AnalyzeFixture, StaleRevisionIsRefusedBeforeAMissingImageAndKeepsTheCache) {
    install_models(dir / "assets/models");
    // Revision 1 against an empty session at revision 0 gets the stale message, not "No image
    // loaded".
    EXPECT_EQ(call(*state, "analyze", analyze_args(1, "x")), err_text("Image changed \u2014 retry the scan"));
    store_image();
    store_image();
    const std::uint64_t current = store_image();
    // Three stores from 0 give revision 3.
    ASSERT_EQ(current, 3u);
    analyze_ok(3, "pentest-report");
    EXPECT_EQ(call(*state, "analyze", analyze_args(2, "x")), err_text("Image changed \u2014 retry the scan"));
    // A refused stale call leaves the cache of revision 3 in place, and no second read happens.
    EXPECT_TRUE(state->session.lock()->ocr_cache.has_value());
    EXPECT_EQ(ocr.reads, 1);
}

TEST_F(AnalyzeFixture, OcrRunsOncePerRevisionAndLabelsCarryOver) {
    install_models(dir / "assets/models");
    const std::uint64_t revision = store_image();
    const Json pentest = analyze_ok(revision, "pentest-report");
    const Json blog = analyze_ok(revision, "public-blog");
    // Both profiles ran on the cached lines of one read. The labels below match because the
    // pseudonyms live in the session.
    EXPECT_EQ(ocr.reads, 1);
    auto label_of = [](const Json& regions, const std::string& value) {
        for (const Json& region : regions) {
            if (region["value"] == value) return region["label"].get<std::string>();
        }
        return std::string("(none)");
    };
    EXPECT_EQ(label_of(pentest, "alice@corp-mail.net"), "[EMAIL-1]");
    EXPECT_EQ(label_of(pentest, "ALICE@corp-mail.net"), "[EMAIL-1]");
    EXPECT_EQ(label_of(blog, "alice@corp-mail.net"), "[EMAIL-1]");
    EXPECT_EQ(label_of(blog, "8.8.4.4"), label_of(pentest, "8.8.4.4"));

    // A new image reads again.
    const std::uint64_t next = store_image();
    analyze_ok(next, "pentest-report");
    // A new revision drops the cache, so the OCR reads a second time.
    EXPECT_EQ(ocr.reads, 2);
}

TEST_F(AnalyzeFixture, RegionsCarryThePlannedFields) {
    install_models(dir / "assets/models");
    const Json regions = analyze_ok(store_image(), "pentest-report");
    ASSERT_FALSE(regions.empty());
    const Json& email = regions[0];
    EXPECT_EQ(email["value"], "alice@corp-mail.net");
    EXPECT_EQ(email["category"], "email");
    EXPECT_EQ(email["category_display"], "Email address");
    EXPECT_EQ(email["severity"], "identifier");
    EXPECT_EQ(email["style"], Json({{"fill", "black"}, {"kind", "labeled"}}));
    EXPECT_EQ(email["is_protected"], false);
    // "mail " is 5 characters of 10 px from x = 10; padding 3.
    EXPECT_EQ(email["x"], 57.0);
    // y is the line's 10 minus the padding of 3.
    EXPECT_EQ(email["y"], 7.0);
    // "alice@corp-mail.net" is 19 characters, so 190 px plus 3 on each side.
    EXPECT_EQ(email["w"], 196.0);
    // h is the line's height plus 3 above and 3 below.
    EXPECT_EQ(email["h"], 26.0);
    for (const Json& region : regions) {
        const std::string id = region["id"];
        // 36 characters with hyphens at 8, 13, 18 and 23 and lower-case hex elsewhere: the text
        // form of a UUID.
        ASSERT_EQ(id.size(), 36u);
        for (std::size_t i = 0; i < id.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                EXPECT_EQ(id[i], '-');
            } else {
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'a' && id[i] <= 'f')) << id;
            }
        }
    }
}

TEST_F(AnalyzeFixture, ProfileChoiceAndPrivateAddresses) {
    install_models(dir / "assets/models");
    const std::uint64_t revision = store_image();
    // Profile ids are matched exactly, so a wrong letter case falls back to the default profile.
    const Json unknown = analyze_ok(revision, "Pentest-Report");
    EXPECT_EQ(unknown[0]["style"]["kind"], "labeled");  // the default profile
    auto has = [&](const Json& regions, const std::string& value) {
        const auto list = values(regions);
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    EXPECT_TRUE(has(analyze_ok(revision, "pentest-report"), "10.1.2.3"));
    const Json demo = analyze_ok(revision, "client-demo");
    EXPECT_FALSE(has(demo, "10.1.2.3"));
    EXPECT_TRUE(has(demo, "8.8.4.4"));
    EXPECT_EQ(demo[0]["style"]["kind"], "solid");
}

TEST_F(AnalyzeFixture, AllowlistIgnoresLetterCase) {
    install_models(dir / "assets/models");
    const std::uint64_t revision = store_image();
    for (const char* entry : {"Alice@Corp-Mail.NET", "alice@corp-mail.net"}) {
        const auto list = values(analyze_ok(revision, "pentest-report", Json::array({entry})));
        EXPECT_EQ(std::count(list.begin(), list.end(), "alice@corp-mail.net"), 0) << entry;
        EXPECT_EQ(std::count(list.begin(), list.end(), "ALICE@corp-mail.net"), 0) << entry;
        EXPECT_EQ(std::count(list.begin(), list.end(), "8.8.4.4"), 1) << entry;
    }
}

TEST_F(AnalyzeFixture, AFailedReadCachesNothing) {
    install_models(dir / "assets/models");
    const std::uint64_t revision = store_image();
    ocr.read_failure = "channel count is not 1, 3 or 4";
    EXPECT_EQ(call(*state, "analyze", analyze_args(revision, "x")),
              err_text("OCR engine error: channel count is not 1, 3 or 4"));
    // A failed read caches nothing, so the next call reads again and reads counts both attempts.
    EXPECT_FALSE(state->session.lock()->ocr_cache.has_value());
    ocr.read_failure.reset();
    EXPECT_FALSE(analyze_ok(revision, "x").empty());
    EXPECT_EQ(ocr.reads, 2);
}

TEST_F(AnalyzeFixture, SessionClearKeepsTheCacheAndRestartsNumbering) {
    install_models(dir / "assets/models");
    ocr.lines = {ocr_line("bob@corp-mail.net", 0, 0), ocr_line("alice@corp-mail.net", 0, 30)};
    const std::uint64_t revision = store_image();
    auto emails = [](const Json& regions) {
        Json out = Json::array();
        for (const Json& region : regions) {
            if (region["category"] == "email") out.push_back(region);
        }
        return out;
    };
    // bob comes first and takes [EMAIL-1], so alice is [EMAIL-2].
    EXPECT_EQ(emails(analyze_ok(revision, "x"))[1]["label"], "[EMAIL-2]");
    EXPECT_EQ(call(*state, "session_clear"), ok_json("null"));
    ocr.lines = {ocr_line("alice@corp-mail.net", 0, 0)};  // would change the answer if read again
    // The cache survives session_clear, so the changed fake lines go unread. The numbering starts
    // over, giving bob [EMAIL-1] again.
    const Json again = emails(analyze_ok(revision, "x"));
    EXPECT_EQ(ocr.reads, 1);
    EXPECT_EQ(again[0]["label"], "[EMAIL-1]");
    EXPECT_EQ(again[0]["value"], "bob@corp-mail.net");
}

TEST(RedactionToRegion, FillWordsFollowTheStyle) {
    struct Case {
        StyleKind style;
        Fill fill;
        const char* kind;
        const char* fill_word;
    };
    // Solid and labeled report their own fill; blur and pixelate report "black" whatever the fill
    // is.
    const Case cases[] = {
        {StyleKind::Solid, Fill::Grey, "solid", "grey"},
        {StyleKind::Labeled, Fill::White, "labeled", "white"},
        {StyleKind::Blur, Fill::White, "blur", "black"},
        {StyleKind::Pixelate, Fill::Grey, "pixelate", "black"},
    };
    for (const Case& c : cases) {
        Redaction redaction;
        redaction.style = c.style;
        redaction.fill = c.fill;
        const RegionDto region = redaction_to_region(redaction);
        EXPECT_EQ(region.style, (StyleDto{c.kind, c.fill_word}));
        // A redaction with no finding behind it leaves all five optional finding fields empty.
        EXPECT_FALSE(region.category || region.category_display || region.severity || region.label || region.value);
    }
}

}  // namespace
}  // namespace murkline::app
