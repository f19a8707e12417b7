#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "embedded_files.hpp"
#include "shell_config.hpp"
#include "ui_scheme.hpp"

namespace murkline::app {
namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
    const char* dir = std::getenv("MURKLINE_SOURCE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::current_path();
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the tree holds for a page file. The page script app.js is not in the
// tree: the build joins the parts ui/src/parts.txt lists, in its order.
std::string page_file_in_tree(const fs::path& ui, const std::string& name) {
    if (name != "app.js") return read_file(ui / name);
    std::ifstream list(ui / "src" / "parts.txt");
    std::string joined;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line.front() == '#') continue;
        joined += read_file(ui / "src" / line);
    }
    return joined;
}

TEST(PageFilesTest, EveryPageFileIsEmbeddedAsItIsInTheTree) {
    const fs::path ui = source_dir() / "ui";
    if (!fs::exists(ui / "index.html")) GTEST_SKIP() << "this tree has no page yet";
    const std::set<std::string> expected{
        "index.html",      "styles.css",      "review.js",         "app.js",       "i18n/de-DE.json",
        "i18n/es-MX.json", "i18n/fr-FR.json", "i18n/it.json",      "i18n/ja.json", "i18n/ko.json",
        "i18n/nl-NL.json", "i18n/pt-BR.json", "i18n/zh-Hant.json",
    };
    std::set<std::string> embedded;
    for (const EmbeddedFile& file : embedded_ui_files()) embedded.insert(std::string(file.path));
    for (const std::string& name : expected) {
        EXPECT_TRUE(embedded.count(name)) << name << " is not embedded";
    }
    // Byte for byte what the tree holds, so a stale build cannot hide.
    for (const EmbeddedFile& file : embedded_ui_files()) {
        const std::string on_disk = page_file_in_tree(ui, std::string(file.path));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()), on_disk)
            << file.path;
    }
    EXPECT_FALSE(embedded.count("i18n/en.json")) << "English is built into the page";
}

TEST(PageFilesTest, MimeTypesByExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"styles.css", "text/css; charset=utf-8"},
        {"app.js", "text/javascript; charset=utf-8"},
        {"i18n/zh-Hant.json", "application/json"},
        {"icons/32x32.png", "image/png"},
        {"noextension", "application/octet-stream"},
        {"i18n/.json", "application/octet-stream"},
        {"archive.js.gz", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

TEST(PageFilesTest, OnlyTheAppOriginResolves) {
    static const unsigned char kPage[] = "<p>";
    static const unsigned char kDict[] = "{}";
    const EmbeddedFile table[] = {{"index.html", {kPage, 3}}, {"i18n/ja.json", {kDict, 2}}};
    struct Case {
        const char* uri;
        const char* path;  // null: not served
    };
    const Case cases[] = {
        {"murkline://app/index.html", "index.html"},
        {"murkline://app/", "index.html"},
        {"murkline://app/i18n/ja.json?v=2#top", "i18n/ja.json"},
        {"murkline://app/i18n/../index.html", nullptr},
        {"murkline://app//index.html", nullptr},
        {"murkline://other/index.html", nullptr},
        {"murkline://app.evil/index.html", nullptr},
        {"murkline://app", nullptr},
        {"file:///index.html", nullptr},
        {"murkline://app/missing.js", nullptr},
    };
    for (const Case& c : cases) {
        auto file = resolve_ui_uri(table, c.uri);
        if (c.path == nullptr) {
            EXPECT_FALSE(file) << c.uri;
        } else {
            ASSERT_TRUE(file) << c.uri;
            EXPECT_EQ(file->path, c.path) << c.uri;
        }
    }
}

TEST(ShellConfigTest, CompiledInValues) {
    EXPECT_EQ(kIdentifier, "com.murkline.app");
    EXPECT_EQ(kContentSecurityPolicy,
              "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'");
    EXPECT_EQ(kMainWindow.label, "main");
    EXPECT_EQ(kMainWindow.title, "Murkline");
    EXPECT_EQ(kMainWindow.page, "index.html");
    EXPECT_EQ(kMainWindow.width, 1280);
    EXPECT_EQ(kMainWindow.height, 840);
    EXPECT_EQ(kMainWindow.min_width, 900);
    EXPECT_EQ(kMainWindow.min_height, 600);
    EXPECT_EQ(kMainWindow.background_rgb, 0x111111u);
    // The icon is drawn, not blank, and opaque where it is drawn.
    const auto& icon = window_icon_rgba();
    int opaque = 0;
    for (std::size_t i = 3; i < icon.size(); i += 4) opaque += icon[i] == 0xff;
    EXPECT_GT(opaque, 200);
}

TEST(ShellConfigTest, BundleIconsExist) {
    const fs::path icons = source_dir() / "assets" / "icons";
    for (const char* name : {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"}) {
        EXPECT_GT(fs::exists(icons / name) ? fs::file_size(icons / name) : 0u, 0u) << name;
    }
}

}  // namespace
}  // namespace murkline::app
