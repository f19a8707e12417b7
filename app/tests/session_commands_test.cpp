#include <sys/stat.h>

#include <fstream>
#include <iterator>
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

TEST_F(SessionFixture, WriteTextFileAnswersALinkToADirectoryLikeTheDirectory) {
    namespace fs = std::filesystem;
    const auto directory = dir / "a-directory";
    fs::create_directories(directory / "inside");
    fs::create_directory_symlink(directory, dir / "link");
    auto write = [&](const fs::path& path) {
        return call(state, "write_text_file", to_compact_text(Json{{"path", path.string()}, {"contents", "x"}}));
    };
    const auto through_directory = write(directory);
    ASSERT_FALSE(through_directory.ok);
    const auto through_link = write(dir / "link");
    EXPECT_FALSE(through_link.ok);
    EXPECT_EQ(error_message(through_link), error_message(through_directory));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(fs::read_symlink(dir / "link"), directory);
    EXPECT_TRUE(fs::is_directory(directory / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

TEST_F(SessionFixture, ASavedMappingKeepsThePermissionsOfTheFileItReplaces) {
    namespace fs = std::filesystem;
    relabel_ok("secret@corp.net", "email");
    const auto target = dir / "mapping.csv";
    const mode_t old_mask = ::umask(022);
    struct Case {
        const char* name;
        bool exists_before;
        fs::perms before;
        fs::perms after;
    };
    const Case cases[] = {
        {"a private file stays private", true, fs::perms::owner_read | fs::perms::owner_write,
         fs::perms::owner_read | fs::perms::owner_write},
        {"a new file gets the usual mode", false, fs::perms::none,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        if (c.exists_before) {
            std::ofstream(target) << "old";
            fs::permissions(target, c.before);
        }
        EXPECT_EQ(call(state, "write_text_file", to_compact_text(Json{{"path", target.string()}, {"contents", csv()}})),
                  ok_json("null"));
        EXPECT_EQ(read_file(target), csv());
        EXPECT_EQ(fs::status(target).permissions(), c.after);
    }
    ::umask(old_mask);
}

}  // namespace
}  // namespace murkline::app
