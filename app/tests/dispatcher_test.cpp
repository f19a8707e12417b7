/*
 * Exercises call_command, the by-name command dispatcher, against an AppState built over a scratch
 * directory with both model files present and a fake OCR service. The tests check that only exact
 * command names are found, and that argument-decoding refusals name the key and the command and
 * happen before any command body runs. They also cover profiles and detector lists, the one-shot
 * pending open path, chrome-scrub presets sized from the stored image, and tray labels. Most calls
 * go through the `call` helper, whose answer is compared with ok_json or err_text.
 */
#include <gtest/gtest.h>

#include "commands/command_call.hpp"
#include "commands/image_store.hpp"
#include "fakes.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;

// A state whose model directory holds both (dummy) model files and whose OCR
// service is the fake.
struct DispatchFixture : ::testing::Test {
    // Scratch directory that test_config points the state at; SetUp puts the model files under it.
    ScratchDir dir;
    FakeOcr ocr;
    // Built in SetUp only after both model files are in place.
    std::unique_ptr<AppState> state;

    void SetUp() override {
        touch(dir / "assets/models/text-detection.onnx");
        touch(dir / "assets/models/text-recognition.onnx");
        // The second argument is the pending open path that take_pending_open hands out once.
        state = std::make_unique<AppState>(test_config(dir.path(), {}, ocr.builder()), "/launch/shot.png");
    }
    // Holds the session lock while a uniform grey image of the given size is stored without a
    // source path; each store moves the revision on, so the first one leaves revision 1.
    void store_image(std::uint32_t width, std::uint32_t height) {
        auto session = state->session.lock();
        store_new_image(*session, filled_image(width, height, 200, 200, 200), std::nullopt);
    }
};

TEST_F(DispatchFixture, NamesMatchExactly) {
    // Twenty commands are registered; a name outside that set gives no answer at all, which is
    // different from an error answer.
    EXPECT_EQ(command_names().size(), 20u);
    // Matching is exact: a change of case, a trailing space or an empty name is not found.
    for (const char* name : {"Analyze", "analyze ", "", "ANALYZE", "dialog_open"}) {
        EXPECT_FALSE(call_command(name, Json::object(), state.get()).has_value()) << name;
    }
    for (std::string_view name : command_names()) {
        // Every registered name answers, even with an empty object, whether with a result or a
        // refusal.
        EXPECT_TRUE(call_command(std::string(name), Json::object(), state.get()).has_value()) << name;
    }
}

TEST_F(DispatchFixture, RefusalsNameTheKeyAndTheCommand) {
    struct Case {
        std::string command;
        std::string args;
        std::string key;
        std::string reason;  // a part of the reason
    };
    // The revision must be a JSON integer that fits an unsigned 64-bit value: 3.0 and 3e0 are
    // refused as floating point even though whole, -1 and -0 as integers, and 18446744073709551616
    // (2^64, one past the range) as floating point; each allowlist item must be a string.
    const Case cases[] = {
        {"analyze", R"({"revision":0,"profileId":"x"})", "allowlist", "needs the argument allowlist"},
        {"analyze", R"({"revision":3.0,"profileId":"x","allowlist":[]})", "revision", "floating point `3.0`"},
        {"analyze", R"({"revision":-1,"profileId":"x","allowlist":[]})", "revision", "integer `-1`"},
        {"analyze", R"({"revision":-0,"profileId":"x","allowlist":[]})", "revision", "integer"},
        {"analyze", R"({"revision":"3","profileId":"x","allowlist":[]})", "revision", "string \"3\""},
        {"analyze", R"({"revision":3e0,"profileId":"x","allowlist":[]})", "revision", "floating point"},
        {"analyze", R"({"revision":18446744073709551616,"profileId":"x","allowlist":[]})", "revision",
         "floating point"},
        {"analyze", R"({"revision":null,"profileId":"x","allowlist":[]})", "revision", "null"},
        {"analyze", R"({"revision":1,"profileId":"x","allowlist":["a",2]})", "allowlist", "integer `2`"},
        {"analyze", R"({"revision":1,"profileId":"x","allowlist":"a"})", "allowlist", "a sequence of strings"},
        // The first failing key in table order is the one named.
        {"analyze", R"({"profileId":5})", "revision", "needs the argument revision"},
        {"open_image", R"({"path":null})", "path", "invalid type: null, expected a string"},
        {"burn_preview", R"({"revision":1,"regions":{}})", "regions", "expected a sequence"},
        {"export_image", R"({"snapshotId":"s","format":"png","quality":"high","outPath":"/x"})", "quality",
         "expected a number"},
        {"set_tray_labels", R"({"labels":{"quit":"Beenden","show":3}})", "labels", "integer `3`"},
        {"set_tray_labels", R"({"labels":["quit"]})", "labels", "expected a map of strings"},
        {"relabel", R"({"value":"a"})", "category", "needs the argument category"},
        {"write_text_file", R"({"path":"/tmp/x"})", "contents", "needs the argument contents"},
        {"detectors_for_profile", R"({})", "profileId", "needs the argument profileId"},
    };
    // Every refusal starts with the same prefix naming the key and the command, followed by the
    // decoder's reason.
    for (const Case& c : cases) {
        const std::string message = error_message(call(*state, c.command, c.args));
        EXPECT_TRUE(message.starts_with("invalid argument `" + c.key + "` for command `" + c.command + "`: "))
            << c.command << " " << c.args << " -> " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.args << " -> " << message;
    }
    // The refusals built no OCR engine and left the session revision at 0, so decoding fails
    // before any command body runs.
    EXPECT_EQ(ocr.builds, 0);
    EXPECT_EQ(ocr.build_dirs.size(), 0u);
    EXPECT_EQ(state->session.lock()->revision, 0u);
}

// Revision 3 passes decoding and reaches the body, which gives the stale-revision answer because
// the session is still at revision 0.
TEST_F(DispatchFixture, AWholeNumberRevisionRuns) {
    EXPECT_EQ(call(*state, "analyze", R"({"revision":3,"profileId":"x","allowlist":[]})"),
              err_text("Image changed \u2014 retry the scan"));
}

// After the store the session is at revision 1, matching the request; the third region lacks
// `style`, and the whole list is refused with that field named, not just the bad entry.
TEST_F(DispatchFixture, ARegionListFailsAsAWhole) {
    store_image(4, 4);
    const std::string region = R"({"id":"a","x":0,"y":0,"w":1,"h":1,"style":["solid","black"],"is_protected":false})";
    const std::string broken = R"({"id":"c","x":0,"y":0,"w":1,"h":1,"is_protected":false})";
    const std::string message = error_message(
        call(*state, "burn_preview", R"({"revision":1,"regions":[)" + region + "," + region + "," + broken + "]}"));
    EXPECT_EQ(message, "invalid argument `regions` for command `burn_preview`: missing field `style`");
}

TEST_F(DispatchFixture, ArgumentsThatAreNotAnObject) {
    // Raw body bytes and a JSON array are both not an object, so relabel is refused on its first
    // key, `value`.
    for (CallArguments arguments : {CallArguments(RawBody{{1, 2, 3}}), CallArguments(Json::array())}) {
        auto answer = call_command("relabel", arguments, state.get());
        ASSERT_TRUE(answer);
        EXPECT_EQ(error_message(*answer).rfind("invalid argument `value` for command `relabel`: ", 0), 0u);
        // A command without JSON arguments still runs.
        EXPECT_TRUE(call_command("session_csv", arguments, state.get())->ok);
    }
}

TEST_F(DispatchFixture, MissingStateOrWindowIsRefused) {
    // A null state is refused as if `state` were a bad argument.
    auto answer = call_command("session_csv", Json::object(), nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ(error_message(*answer).rfind("invalid argument `state` for command `session_csv`: ", 0), 0u);
    // Arguments before the state are still decoded first.
    answer = call_command("finish_export", Json::object(), nullptr);
    // finish_export is refused on `snapshotId`, not `state`, because the empty object lacks that
    // key.
    EXPECT_EQ(error_message(*answer).rfind("invalid argument `snapshotId`", 0), 0u);
    // The test state has no window, so capture_screenshot is refused on `window`.
    EXPECT_EQ(error_message(call(*state, "capture_screenshot")).rfind(
                  "invalid argument `window` for command `capture_screenshot`: ", 0),
              0u);
}

TEST_F(DispatchFixture, ExtraKeysAreIgnoredAndWholeNumbersAreNumbers) {
    // The body runs (whatever it answers, the call is not refused).
    const auto answer = call(*state, "export_image",
                             R"({"snapshotId":"s","format":"png","quality":90,"outPath":"/x","mode":"fast"})");
    // Neither the unknown `mode` key nor the whole number 90 for `quality` causes a refusal; the
    // body's own answer is not checked.
    EXPECT_EQ(error_message(answer).find("invalid argument"), std::string::npos);
}

TEST_F(DispatchFixture, ProfilesAndDetectorLists) {
    // Profiles are listed in a fixed order with their display names and scrub suggestion.
    EXPECT_EQ(call(*state, "profiles"),
              ok_json(R"([{"id":"pentest-report","name":"Pentest Report","suggest_chrome_scrub":false},)"
                      R"({"id":"client-demo","name":"Client Demo","suggest_chrome_scrub":false},)"
                      R"({"id":"public-blog","name":"Public / Blog","suggest_chrome_scrub":true}])"));
    // All 27 detector ids in sorted order; public-blog enables every one of them.
    const std::string all =
        R"(["apiKey","authHeader","awsAccessKey","awsSecretKey","connectionString","creditCard","email",)"
        R"("githubToken","googleAPIKey","hashBlob","hostname","iban","ipv4","ipv6","jwt","macAddress",)"
        R"("macHomePath","passwordInContext","phoneE164","privateKey","sensitiveURLParam","slackToken",)"
        R"("stripeKey","uncPath","uuid","windowsProfilePath","windowsSID"])";
    EXPECT_EQ(call(*state, "all_detector_ids"), ok_json(all));
    EXPECT_EQ(call(*state, "detectors_for_profile", R"({"profileId":"public-blog"})"), ok_json(all));

    const Json pentest = answer_value(call(*state, "detectors_for_profile", R"({"profileId":"pentest-report"})"));
    // pentest-report enables 25 of the 27, kept sorted.
    EXPECT_EQ(pentest.size(), 25u);
    EXPECT_TRUE(std::is_sorted(pentest.begin(), pentest.end()));
    // Profile ids are matched exactly; a wrong case, an empty id or a trailing space falls back to
    // the pentest-report list.
    for (const char* unknown : {"Public-Blog", "", "public-blog "}) {
        EXPECT_EQ(answer_value(call(*state, "detectors_for_profile",
                                    to_compact_text(Json{{"profileId", unknown}}))),
                  pentest)
            << unknown;
    }
    // client-demo enables 17.
    const Json demo = answer_value(call(*state, "detectors_for_profile", R"({"profileId":"client-demo"})"));
    EXPECT_EQ(demo.size(), 17u);
}

TEST_F(DispatchFixture, PendingOpenIsTakenOnce) {
    // The launch path is handed out on the first call and null afterwards.
    EXPECT_EQ(call(*state, "take_pending_open"), ok_json(R"("/launch/shot.png")"));
    EXPECT_EQ(call(*state, "take_pending_open"), ok_json("null"));
}

TEST_F(DispatchFixture, ScrubPresetsFollowTheImage) {
    // Without an image the presets cannot be sized.
    EXPECT_EQ(call(*state, "chrome_scrub_presets"), err_text("No image loaded"));
    struct Case {
        std::uint32_t width, height;
        double top, taskbar_y, taskbar, browser, title;
    };
    // At 2560 x 1440 every height doubles against 2559 x 1440 (32, 80, 120, 36 become 64, 160,
    // 240, 72), and the taskbar sits at image height minus its own height: 1080 - 80 = 1000 and
    // 1440 - 160 = 1280, while 50 - 80 is held at 0.
    const Case cases[] = {
        {1920, 1080, 32, 1000, 80, 120, 36},
        {2559, 1440, 32, 1360, 80, 120, 36},
        {2560, 1440, 64, 1280, 160, 240, 72},
        {100, 50, 32, 0, 80, 120, 36},
    };
    for (const Case& c : cases) {
        store_image(c.width, c.height);
        const Json presets = answer_value(call(*state, "chrome_scrub_presets"));
        ASSERT_EQ(presets.size(), 4u);
        EXPECT_EQ(presets[0]["id"], "topPanel");
        EXPECT_EQ(presets[0]["h"], c.top);
        EXPECT_EQ(presets[1]["id"], "taskbar");
        EXPECT_EQ(presets[1]["title"], "Taskbar / Dock");
        EXPECT_EQ(presets[1]["y"], c.taskbar_y);
        EXPECT_EQ(presets[1]["h"], c.taskbar);
        EXPECT_EQ(presets[2]["h"], c.browser);
        EXPECT_EQ(presets[3]["id"], "terminalTitle");
        EXPECT_EQ(presets[3]["h"], c.title);
        // Every preset spans the full image width.
        for (const Json& preset : presets) EXPECT_EQ(preset["w"], static_cast<double>(c.width));
    }
}

TEST_F(DispatchFixture, TrayLabelsChangeOnlyMatchingItems) {
    // Replaces the tray contents with five fake items whose text starts as "en:" plus their id;
    // only the paste item is made with its second argument true.
    auto make_items = [&] {
        std::vector<std::shared_ptr<FakeTrayItem>> items;
        auto tray = state->tray_items.lock();
        tray->clear();
        for (const char* id : {"capture", "paste", "open", "show", "quit"}) {
            items.push_back(std::make_shared<FakeTrayItem>(std::string("en:") + id, std::string(id) == "paste"));
            tray->emplace_back(id, items.back());
        }
        return items;
    };
    auto texts = [](const std::vector<std::shared_ptr<FakeTrayItem>>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item->text);
        return out;
    };
    // Before the tray exists nothing changes.
    EXPECT_EQ(call(*state, "set_tray_labels", R"({"labels":{"quit":"Beenden"}})"), ok_json("null"));

    auto items = make_items();
    // Every known id is relabelled, and the unknown key `exit` is ignored.
    EXPECT_EQ(call(*state, "set_tray_labels",
                   R"({"labels":{"capture":"C","paste":"P","open":"O","show":"S","quit":"Q","exit":"E"}})"),
              ok_json("null"));
    // The paste item refuses changes; the others still change.
    EXPECT_EQ(texts(items), (std::vector<std::string>{"C", "en:paste", "O", "S", "Q"}));

    items = make_items();
    // Keys are matched exactly, so `Quit` changes nothing, and `exit` matches no item.
    call(*state, "set_tray_labels", R"({"labels":{"Quit":"X","exit":"Y"}})");
    // An empty map changes nothing.
    call(*state, "set_tray_labels", R"({"labels":{}})");
    // A non-string value refuses the whole map, so `quit` keeps its text too.
    call(*state, "set_tray_labels", R"({"labels":{"quit":"Q","show":5}})");
    EXPECT_EQ(texts(items), (std::vector<std::string>{"en:capture", "en:paste", "en:open", "en:show", "en:quit"}));
    // A valid map changes only the items it names.
    call(*state, "set_tray_labels", R"({"labels":{"quit":"Quitter"}})");
    EXPECT_EQ(items[4]->text, "Quitter");
    EXPECT_EQ(items[3]->text, "en:show");
}

}  // namespace
}  // namespace murkline::app
