#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "file_drop.hpp"
#include "page_bridge.hpp"

namespace murkline::app {
namespace {

using Json = nlohmann::json;

TEST(BridgeTest, RepliesAreJsonEnvelopes) {
    struct Case {
        BridgeAnswer answer;
        Json expected;
    };
    const Case cases[] = {
        {{true, "[1,2]"}, {{"ok", true}, {"value", {1, 2}}}},
        {{true, "null"}, {{"ok", true}, {"value", nullptr}}},
        {{true, ""}, {{"ok", true}, {"value", nullptr}}},
        {{false, "Image changed \u2014 retry the scan"},
         {{"ok", false}, {"error", "Image changed \u2014 retry the scan"}}},
        // A message quoting a path that is not UTF-8 still makes valid JSON.
        {{false, "io error: /tmp/\xff.png"}, {{"ok", false}, {"error", "io error: /tmp/\xef\xbf\xbd.png"}}},
        {{false, "quote \" and </script>"}, {{"ok", false}, {"error", "quote \" and </script>"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Json::parse(bridge_reply(c.answer)), c.expected) << c.answer.text;
}

TEST(BridgeTest, EmitScriptQuotesNameAndPayload) {
    EXPECT_EQ(bridge_emit_script("open-file", "/tmp/a\"b.png"),
              "window.__MURKLINE__&&window.__MURKLINE__.__emit(\"open-file\",\"/tmp/a\\\"b.png\");");
    EXPECT_EQ(bridge_emit_script("tray://paste", nullptr),
              "window.__MURKLINE__&&window.__MURKLINE__.__emit(\"tray://paste\",null);");
}

TEST(BridgeTest, NestingDepthIgnoresBracketsInStrings) {
    struct Case {
        std::string text;
        bool exceeds;
    };
    const Case cases[] = {
        {"{\"a\":[1,{\"b\":2}]}", false},  {std::string(3, '[') + std::string(3, ']'), false},
        {std::string(4, '['), true},       {"{\"s\":\"[[[[[[[[\"}", false},
        {"{\"s\":\"\\\"[[[[[[\"}", false},
    };
    for (const Case& c : cases) EXPECT_EQ(json_nesting_exceeds(c.text, 3), c.exceeds) << c.text;
}

TEST(FileDropTest, UriListToLocalPaths) {
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"two files, CRLF",
         "file:///tmp/a.png\r\nfile:///home/me/My%20Shots/b.jpg\r\n",
         {"/tmp/a.png", "/home/me/My Shots/b.jpg"}},
        {"comments and blank lines", "# from the file manager\r\n\r\nfile:///tmp/a.png", {"/tmp/a.png"}},
        {"localhost is local", "file://localhost/tmp/a.png", {"/tmp/a.png"}},
        {"other schemes and hosts",
         "https://example.com/a.png\nfile://server/share/a.png\nfile:///ok.png",
         {"/ok.png"}},
        {"percent-encoded NUL", "file:///tmp/a%00b.png", {}},
        {"not UTF-8", "file:///tmp/%FF.png", {}},
        {"UTF-8 name", "file:///tmp/caf%C3%A9.png", {"/tmp/caf\xc3\xa9.png"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(paths_from_uri_list(c.list), c.paths) << c.what;
}

}  // namespace
}  // namespace murkline::app
