/*
 * Lets command tests build an AppState from test_config, which takes a FakeEnvironment map and an
 * optional FakeOcr builder. The tests run commands through call with JSON text and compare the
 * answers with ok_json or err_text, or unpack them with error_message and answer_value. ScratchDir
 * and touch make file trees. filled_image and decode_png_data_url compare image results by pixels.
 * FakeOcr must outlive every config and service built from its builder, because those keep a
 * reference to it.
 */
#pragma once
// Shared helpers of the command-layer tests: a state wired to fakes, calls by
// JSON text, scratch directories and PNG data URL decoding.

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_call.hpp"
#include "common/ocr_line.hpp"
#include "common/pixmap.hpp"
#include "common/random.hpp"
#include "records/json.hpp"
#include "state/app_state.hpp"

namespace murkline::app::testing {

// A scratch directory removed with its content at the end of the test.
class ScratchDir {
public:
    // The directory name ends in ten characters from random_alphanumeric; create_directories
    // throws if it cannot be made.
    ScratchDir() : path_(std::filesystem::temp_directory_path() / ("murkline-test-" + random_alphanumeric(10))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // Only forms a path inside the directory; nothing is created.
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void touch(const std::filesystem::path& path, std::string_view content = "x") {
    // Parent directories come first so nested paths work; "wb" truncates an existing file, and a
    // failed open fails the test and returns early.
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

// An OCR service that answers fixed lines and counts what it was asked.
struct FakeOcr {
    std::vector<OcrLine> lines;
    std::optional<std::string> read_failure;
    std::optional<std::string> build_failure;
    int builds = 0;
    int reads = 0;
    std::vector<std::filesystem::path> build_dirs;

    // The lambda captures this, so the FakeOcr must stay alive while the config holds the builder.
    // Every call records its directory, but builds counts only successful builds.
    OcrServiceBuilder builder() {
        return [this](const std::filesystem::path& dir) -> murkline::Result<std::unique_ptr<OcrService>> {
            build_dirs.push_back(dir);
            if (build_failure) return murkline::make_error(*build_failure);
            ++builds;
            return std::unique_ptr<OcrService>(std::make_unique<Service>(*this));
        };
    }

private:
    struct Service final : OcrService {
        explicit Service(FakeOcr& owner) : fake(owner) {}
        // Counts failed reads too, and returns lines as they are at read time, so a test may
        // change them after building.
        murkline::Result<std::vector<OcrLine>> read(const RgbPixmap&) override {
            ++fake.reads;
            if (fake.read_failure) return murkline::make_error(*fake.read_failure);
            return fake.lines;
        }
        FakeOcr& fake;
    };
};

// A line of single-byte characters, each `char_width` wide, starting at (x, y).
inline OcrLine ocr_line(std::string text, double x, double y, double char_width = 10, double height = 20) {
    OcrLine line;
    line.text = std::move(text);
    // One box per byte, side by side: "ab" at (5, 7) with width 10 gives boxes at x 5 and 15 and a
    // line width of 20.
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        line.byte_boxes.push_back(BoxF{x + char_width * static_cast<double>(i), y, char_width, height});
    }
    line.x = x;
    line.y = y;
    line.w = char_width * static_cast<double>(line.text.size());
    line.h = height;
    return line;
}

// The environment a test state sees instead of the process's.
using FakeEnvironment = std::map<std::string, std::string>;

inline AppConfig test_config(const std::filesystem::path& asset_base, FakeEnvironment environment = {},
                             OcrServiceBuilder builder = nullptr) {
    AppConfig config = default_app_config();
    config.asset_fallback_base = asset_base;
    // The lambda owns its copy of the map; names missing from it give nullopt, so the real process
    // environment is never read.
    config.getenv = [environment = std::move(environment)](const char* name) -> std::optional<std::string> {
        auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    };
    // A null builder keeps the default config's OCR builder.
    if (builder) config.build_ocr_service = std::move(builder);
    return config;
}

inline Json parse_args(std::string_view text) {
    auto parsed = parse_json(text);
    EXPECT_TRUE(parsed.ok()) << text;
    // Bad JSON fails the test, but an empty object is passed on so the call still runs.
    return parsed.ok() ? *parsed : Json::object();
}

// The answer of a call whose arguments are given as JSON text.
inline CommandAnswer call(AppState& state, const std::string& name, std::string_view args_json = "{}",
                          CallingWindow* window = nullptr) {
    // An empty result fails the test and becomes a refused answer whose json is the string "not
    // found".
    auto answer = call_command(name, parse_args(args_json), &state, window);
    EXPECT_TRUE(answer.has_value()) << name;
    return answer.value_or(CommandAnswer{false, "\"not found\""});
}

inline CommandAnswer ok_json(std::string json) { return CommandAnswer{true, std::move(json)}; }
inline CommandAnswer err_text(std::string_view message) {
    // Encodes the message as a compact JSON string so it matches an answer's json text exactly.
    return CommandAnswer{false, to_compact_text(OrderedJson(std::string(message)))};
}

// The message of a refused call (the JSON string unwrapped).
inline std::string error_message(const CommandAnswer& answer) {
    EXPECT_FALSE(answer.ok) << answer.json;
    auto parsed = parse_json(answer.json);
    // If the json is not a JSON string, the raw text is returned so the mismatch shows in the test
    // failure.
    if (!parsed || !parsed->is_string()) return answer.json;
    return parsed->get<std::string>();
}

inline Json answer_value(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json;
    auto parsed = parse_json(answer.json);
    // Unparsable text gives a default Json value.
    return parsed.ok() ? *parsed : Json();
}

inline RgbPixmap filled_image(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b) {
    RgbPixmap image(width, height);
    // Pixels are interleaved RGB, three bytes each, so the loop steps by 3.
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

// Decodes "data:image/png;base64,..." back into RGB pixels.
inline std::optional<RgbPixmap> decode_png_data_url(std::string_view url) {
    constexpr std::string_view prefix = "data:image/png;base64,";
    if (!url.starts_with(prefix)) return std::nullopt;
    url.remove_prefix(prefix.size());
    std::vector<std::uint8_t> bytes;
    // A hand-rolled base64 decoder: each character adds 6 bits, and once 8 or more are pending the
    // top byte is emitted. For example, "AAAA" holds 24 bits and gives three zero bytes. At most
    // 13 bits are ever pending, so high bits lost when group shifts have already been emitted.
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : url) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') break;
        else return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((group >> bits) & 0xFF));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads only the PNG header here; bad or truncated bytes give nullopt.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Asks libpng for 8-bit RGB output whatever the stored format, to match RgbPixmap's layout.
    image.format = PNG_FORMAT_RGB;
    RgbPixmap out(image.width, image.height);
    // A row stride of 0 means packed rows of width times 3 bytes.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace murkline::app::testing
