// The OCR service end to end with the real models on rendered images.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "ocr/service.hpp"
#include "reading_order.hpp"
#include "real_models.hpp"
#include "text_render.hpp"

namespace murkline {
namespace {

using inkscan::testing::DrawnLine;
using inkscan::testing::InkBox;
using inkscan::testing::TextRenderer;

// The union of the boxes of bytes [from, to) of a line, grown by `pad`.
InkBox boxes_of(const OcrLine& line, std::size_t from, std::size_t to, int pad) {
    InkBox box;
    for (std::size_t i = from; i < to; ++i) {
        const auto& b = line.byte_boxes[i];
        box.add(InkBox{static_cast<int>(std::floor(b.x)) - pad, static_cast<int>(std::floor(b.y)) - pad,
                       static_cast<int>(std::ceil(b.x + b.w)) + pad, static_cast<int>(std::ceil(b.y + b.h)) + pad});
    }
    return box;
}

bool contains(const InkBox& outer, const InkBox& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string all_text(const std::vector<OcrLine>& lines) {
    std::string s;
    for (const auto& l : lines) s += "[" + l.text + "]\n";
    return s;
}

struct Sample {
    const char* text;
    const char* needle;  // the part that must be read exactly
};

TEST(OcrRealModels, ReadsAScreenshotWithBoxesOverTheCharacters) {
    MURKLINE_REQUIRE_REAL_MODELS(pipeline);
    TextRenderer fonts;
    // 1200 px wide: narrower than 1600, so the enlarged pass runs too.
    auto image = inkscan::testing::filled(1200, 260, {255, 255, 255});
    inkscan::testing::fill_rect(image, 0, 0, 1200, 34, {40, 44, 52});
    const Sample samples[] = {
        {"Contact: alice.smith@example.com", "alice.smith@example.com"},
        {"Server address 192.168.10.24 port 8443", "192.168.10.24"},
        {"API token: sk_live_4eC39HqLyjWDarjtT1zdp7dc", "sk_live_4eC39HqLyjWDarjtT1zdp7dc"},
    };
    std::vector<DrawnLine> drawn;
    fonts.draw(image, "Settings - Account", 14, 8, 15, {230, 230, 230});
    int y = 60;
    for (const auto& s : samples) {
        drawn.push_back(fonts.draw(image, s.text, 40, y, 18, {20, 20, 20}));
        y += 60;
    }

    auto lines = ocr_image(*pipeline, image);
    ASSERT_TRUE(lines.ok()) << lines.error();
    for (std::size_t k = 0; k < std::size(samples); ++k) {
        const std::string needle = samples[k].needle;
        const OcrLine* hit = nullptr;
        std::size_t at = std::string::npos;
        for (const auto& l : *lines) {
            if ((at = l.text.find(needle)) != std::string::npos) {
                hit = &l;
                break;
            }
        }
        ASSERT_NE(hit, nullptr) << "\"" << needle << "\" not read; lines:\n" << all_text(*lines);
        ASSERT_EQ(hit->byte_boxes.size(), hit->text.size());
        // The needle's boxes, padded by 3 px as the planner pads them, cover its ink.
        const std::string& full = drawn[k].text;
        const std::size_t start = full.find(needle);
        InkBox ink;
        for (std::size_t i = start; i < start + needle.size(); ++i) ink.add(drawn[k].char_ink[i]);
        const InkBox boxes = boxes_of(*hit, at, at + needle.size(), 3);
        EXPECT_TRUE(contains(boxes, ink)) << needle << ": ink " << ink.left << "," << ink.top << "-" << ink.right
                                          << "," << ink.bottom << " boxes " << boxes.left << "," << boxes.top << "-"
                                          << boxes.right << "," << boxes.bottom;
        // And no more than the line around it: the boxes stay near the ink.
        EXPECT_LT(boxes.top, ink.top + 1);
        EXPECT_GT(boxes.top, ink.top - 20);
    }
    // Lines come in reading order.
    for (std::size_t i = 1; i < lines->size(); ++i) EXPECT_FALSE(reading_order((*lines)[i], (*lines)[i - 1]));
}

// Where `needle` stands in a line as a token of its own (spaces or the
// line's ends on both sides).
const OcrLine* find_token(const std::vector<OcrLine>& lines, const std::string& needle, std::size_t& at) {
    for (const auto& l : lines) {
        for (at = l.text.find(needle); at != std::string::npos; at = l.text.find(needle, at + 1)) {
            const std::size_t end = at + needle.size();
            if ((at == 0 || l.text[at - 1] == ' ') && (end == l.text.size() || l.text[end] == ' ')) return &l;
        }
    }
    return nullptr;
}

TEST(OcrRealModels, ReadsTableCellsAndSpacedColumnsApart) {
    MURKLINE_REQUIRE_REAL_MODELS(pipeline);
    TextRenderer fonts;
    // A table of users as a dashboard shows it: no rules between the cells,
    // only the column gaps. Below it, a terminal's `ip addr` lines.
    auto image = inkscan::testing::filled(1700, 200, {250, 250, 250});
    const std::vector<std::vector<std::string>> rows{
        {"1", "Tara Brennan", "brennan.t@mailhost.de", "+61438349295", "216.5.88.3", "18:cb:a4:f8:01:2c"},
        {"2", "Omar Haddad", "o.haddad@corpmail.net", "+4915112345678", "10.44.3.201", "00:1a:2b:3c:4d:5e"},
    };
    const int columns[] = {20, 60, 240, 500, 680, 860};
    std::vector<DrawnLine> cells;
    int y = 30;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            cells.push_back(fonts.draw(image, row[c], columns[c], y, 14, {30, 30, 30},
                                       c >= 3 ? inkscan::testing::dejavu_mono : inkscan::testing::dejavu_sans));
        }
        y += 28;
    }
    cells.push_back(fonts.draw(image, "eth0             UP             192.168.191.113/24", 20, 110, 14, {30, 30, 30},
                               inkscan::testing::dejavu_mono));

    auto lines = ocr_image(*pipeline, image);
    ASSERT_TRUE(lines.ok()) << lines.error();
    const char* needles[] = {"brennan.t@mailhost.de", "+61438349295", "216.5.88.3", "18:cb:a4:f8:01:2c",
                             "o.haddad@corpmail.net", "10.44.3.201", "00:1a:2b:3c:4d:5e", "192.168.191.113/24"};
    for (const std::string needle : needles) {
        std::size_t at = 0;
        const OcrLine* hit = find_token(*lines, needle, at);
        ASSERT_NE(hit, nullptr) << "\"" << needle << "\" not read on its own; lines:\n" << all_text(*lines);
        const auto cell = std::find_if(cells.begin(), cells.end(), [&](const DrawnLine& d) {
            return d.text.find(needle) != std::string::npos;
        });
        ASSERT_NE(cell, cells.end());
        const std::size_t start = cell->text.find(needle);
        InkBox ink;
        for (std::size_t i = start; i < start + needle.size(); ++i) ink.add(cell->char_ink[i]);
        const InkBox boxes = boxes_of(*hit, at, at + needle.size(), 3);
        EXPECT_TRUE(contains(boxes, ink)) << needle;
        // The boxes end at the value's own glyphs, not at the next cell's.
        EXPECT_LT(boxes.right, ink.right + 12) << needle;
        EXPECT_GT(boxes.left, ink.left - 12) << needle;
    }
}

TEST(OcrRealModels, BadImagesGiveLinesOrAnError) {
    MURKLINE_REQUIRE_REAL_MODELS(pipeline);
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        RgbPixmap image;
    };
    std::vector<Case> cases;
    cases.push_back({"1x1", inkscan::testing::filled(1, 1, {0, 0, 0})});
    cases.push_back({"30000x20", inkscan::testing::filled(30000, 20, {255, 255, 255})});
    cases.push_back({"all white", inkscan::testing::filled(1920, 1080, {255, 255, 255})});
    RgbPixmap noise(640, 480);
    for (auto& b : noise.pixels) b = static_cast<std::uint8_t>(rng());
    cases.push_back({"noise", std::move(noise)});
    cases.push_back({"0x10", RgbPixmap(0, 10)});
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        auto lines = ocr_image(*pipeline, c.image);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.image.width == 0) {
            ASSERT_FALSE(lines.ok()) << c.name;
            EXPECT_EQ(lines.error(), "channel count is not 1, 3 or 4");
            continue;
        }
        ASSERT_TRUE(lines.ok()) << c.name << ": " << lines.error();
        if (std::string(c.name) == "all white" || std::string(c.name) == "1x1") {
            EXPECT_TRUE(lines->empty()) << c.name << ":\n" << all_text(*lines);
        }
        for (const auto& l : *lines) EXPECT_EQ(l.byte_boxes.size(), l.text.size()) << c.name;
        // Whatever the image holds, the output stays within it.
        for (const auto& l : *lines) {
            for (const auto& box : l.byte_boxes) {
                EXPECT_GE(box.x, 0.0) << c.name;
                EXPECT_GE(box.y, 0.0) << c.name;
                EXPECT_LE(box.x + box.w, c.image.width + 1.0) << c.name;
                EXPECT_LE(box.y + box.h, c.image.height + 1.0) << c.name;
            }
        }
        std::printf("%s: %zu lines in %.2f s\n", c.name, lines->size(), seconds);
    }
}

}  // namespace
}  // namespace murkline
