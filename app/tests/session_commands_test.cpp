#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "redaction/session_mapping.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SessionFixture : ::testing::Test {
    ScratchDir dir;
    AppState state{test_config(dir.path())};

    std::string relabel_ok(const std::string& value, const std::string& category) {
        return answer_value(call(state, "relabel", to_compact_text(Json{{"value", value}, {"category", category}})));
    }
    std::string csv() { return answer_value(call(state, "session_csv")).get<std::string>(); }
};

TEST_F(SessionFixture, CsvListsLabelsInByteOrderWithQuoting) {
    EXPECT_EQ(csv(), "label,category,value\n");
    relabel_ok("a@corp.net", "email");
    relabel_ok("b@corp.net", "email");
    for (int i = 0; i < 8; ++i) relabel_ok("u" + std::to_string(i) + "@corp.net", "email");  // up to [EMAIL-10]
    relabel_ok("Bearer \"x\", y", "authHeader");
    relabel_ok("  spaced-key-value  ", "apiKey");
    relabel_ok("-----BEGIN KEY-----\nAAAA\n-----END KEY-----", "privateKey");
    const std::string text = csv();
    EXPECT_TRUE(text.starts_with("label,category,value\n[APIKEY-1],apiKey,  spaced-key-value  \n"
                                 "[AUTH-1],authHeader,\"Bearer \"\"x\"\", y\"\n"
                                 "[EMAIL-10],email,u7@corp.net\n[EMAIL-1],email,a@corp.net\n"
                                 "[EMAIL-2],email,b@corp.net\n"))
        << text;
    EXPECT_TRUE(text.ends_with("[KEY-1],privateKey,\"-----BEGIN KEY-----\nAAAA\n-----END KEY-----\"\n")) << text;
}

TEST_F(SessionFixture, RelabelReusesLabelsAndKnowsOnlyKindNames) {
    EXPECT_EQ(relabel_ok("Alice@Corp.net", "email"), "[EMAIL-1]");
    EXPECT_EQ(relabel_ok(" alice@corp.NET ", "email"), "[EMAIL-1]");
    EXPECT_EQ(relabel_ok("bob@corp.net", "email"), "[EMAIL-2]");
    for (const char* category : {"Email", "Email address", "", "email "}) {
        EXPECT_EQ(call(state, "relabel", to_compact_text(Json{{"value", "x"}, {"category", category}})),
                  err_text("unknown category"))
            << category;
    }
    EXPECT_EQ(state.session.lock()->mapping.size(), 2u);
}

TEST_F(SessionFixture, ClearForgetsOnlyTheMapping) {
    relabel_ok("a@corp.net", "email");
    {
        auto session = state.session.lock();
        session->revision = 4;
        session->image = filled_image(2, 2, 1, 1, 1);
        session->ocr_cache = OcrCache{{}, 2, 2};
        session->prepared_export = PreparedExport{"snap", filled_image(2, 2, 0, 0, 0), std::nullopt};
    }
    EXPECT_EQ(call(state, "session_clear"), ok_json("null"));
    EXPECT_EQ(csv(), "label,category,value\n");
    EXPECT_EQ(relabel_ok("z@corp.net", "email"), "[EMAIL-1]");
    auto session = state.session.lock();
    EXPECT_EQ(session->revision, 4u);
    EXPECT_TRUE(session->image && session->ocr_cache && session->prepared_export);
}

TEST_F(SessionFixture, WriteTextFileCreatesParentsAndRefusesDirectories) {
    const auto target = dir / "new/deeper/mapping.csv";
    EXPECT_EQ(call(state, "write_text_file",
                   to_compact_text(Json{{"path", target.string()}, {"contents", "label,category,value\n\u00e9"}})),
              ok_json("null"));
    EXPECT_EQ(read_file(target), "label,category,value\n\u00e9");

    const auto directory = dir / "a-directory";
    std::filesystem::create_directories(directory / "inside");
    const auto answer =
        call(state, "write_text_file", to_compact_text(Json{{"path", directory.string()}, {"contents", "x"}}));
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(error_message(answer).empty());
    EXPECT_TRUE(std::filesystem::is_directory(directory / "inside"));
    // A NUL would cut the name short: nothing is written at the shorter name.
    const std::string cut = (dir / "short").string() + std::string(1, '\0') + "rest.csv";
    EXPECT_FALSE(call(state, "write_text_file", to_compact_text(Json{{"path", cut}, {"contents", "x"}})).ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "short"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
    }
}

}  // namespace
}  // namespace murkline::app
