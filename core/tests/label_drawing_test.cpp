#include "redaction/label_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "burn_engine_fixtures.hpp"

namespace murkline {
namespace {

using testing::box;
using testing::kerned_font;
using testing::mono_font;
using testing::pattern_image;
using testing::pixel;

// Width of one monospace character at size 8 (the mono font has no kerning).
double mono_char_width_at_8() { return text_width(mono_font(), "M", 8.0); }

// Columns and rows of the box's pixels that hold `level`.
struct Ink {
    std::int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
    int count = 0;
};

Ink ink_of(const RgbPixmap& img, const BurnRect& r, std::uint8_t level) {
    Ink ink;
    for (std::uint32_t y = r.top; y < r.bottom; ++y) {
        for (std::uint32_t x = r.left; x < r.right; ++x) {
            if (pixel(img, x, y) != Rgb{level, level, level}) continue;
            ink.left = std::min<std::int64_t>(ink.left, x);
            ink.right = std::max<std::int64_t>(ink.right, x + 1);
            ink.top = std::min<std::int64_t>(ink.top, y);
            ink.bottom = std::max<std::int64_t>(ink.bottom, y + 1);
            ++ink.count;
        }
    }
    return ink;
}

RgbPixmap labeled(const LabelFont* font, const RgbPixmap& img, const Redaction& r) {
    return burn_redactions(font, img, std::vector<Redaction>{r});
}

TEST(TextWidth, SumsAdvancesAndKernTablePairs) {
    EXPECT_EQ(text_width(mono_font(), "", 20.0), 0.0);
    const double m = mono_char_width_at_8();
    EXPECT_GT(m, 4.0);
    EXPECT_DOUBLE_EQ(text_width(mono_font(), "[IP-12]", 8.0), 7 * m);

    const LabelFont& font = kerned_font();
    const double a = text_width(font, "A", 100.0);
    const double v = text_width(font, "V", 100.0);
    const double av = text_width(font, "AV", 100.0);
    const float s = label_scale(font, 100.0);
    const std::int32_t kern = font.kerning(font.glyph_index(U'A'), font.glyph_index(U'V'));
    ASSERT_LT(kern, 0) << "the test font kerns AV";
    EXPECT_NEAR(av, a + v + s * kern, 1e-9);
    // The mono font has no kern table, so nothing is added between its glyphs.
    EXPECT_EQ(mono_font().kerning(mono_font().glyph_index(U'A'), mono_font().glyph_index(U'V')), 0);
}

TEST(FitLabel, SizeComesFromTheBoxHeightWithinItsBounds) {
    struct Case {
        std::uint32_t height;
        double size;
    };
    for (const Case c : {Case{30, 30 * 0.72}, Case{400, 240.0}, Case{334, 240.0}, Case{5, 8.0}, Case{0, 8.0}}) {
        const FittedLabel f = fit_label(mono_font(), "[A]", 100000, c.height);
        EXPECT_EQ(f.text, "[A]");
        EXPECT_DOUBLE_EQ(f.size, c.size) << c.height;
    }
}

TEST(FitLabel, KeepsTheHeightSizeWhenItFitsAndNeverShrinksBelowEight) {
    const std::string label = "[EMAIL-12]";
    // Fits at the height's size: drawn at that size, not enlarged to the width.
    EXPECT_EQ(fit_label(mono_font(), label, 1000, 30), (FittedLabel{label, 30 * 0.72}));
    // Shrinking stops at 8; a label that still does not fit there is cut:
    // 24 px hold five characters, "[EMA…".
    EXPECT_EQ(fit_label(mono_font(), label, 30, 30), (FittedLabel{"[EMA\u2026", 8.0}));
}

TEST(FitLabel, ShrinksOnceAndAnyExcessAfterwardsMeansSizeEight) {
    // Too wide at the height's size: shrunk once to room x size / width. Where
    // rounding leaves the shrunk label a hair wider than the room, it goes to
    // size 8; elsewhere it keeps the shrunk size.
    const std::string label = "[HOST-3]";
    const double base = 100 * 0.72;
    const double full = text_width(mono_font(), label, base);
    int strict_cases = 0, shrunk_cases = 0;
    for (std::uint32_t width = 60; width < static_cast<std::uint32_t>(full); ++width) {
        const double room = width - 6.0;
        const double size = std::max(room * base / full, 8.0);
        const FittedLabel f = fit_label(mono_font(), label, width, 100);
        if (text_width(mono_font(), label, size) > room) {
            ++strict_cases;
            EXPECT_EQ(f.size, 8.0) << width;
        } else {
            ++shrunk_cases;
            EXPECT_EQ(f, (FittedLabel{label, size})) << width;
        }
    }
    EXPECT_GT(shrunk_cases, 0);
    // With exact arithmetic no width would be too wide; rounding makes some so.
    EXPECT_GT(strict_cases, 0);
}

TEST(FitLabel, CutsFromTheEndOneCharacterAtATime) {
    const double m = mono_char_width_at_8();
    struct Case {
        int chars;  // the room is the smallest whole number of pixels that holds this many
        const char* text;
    };
    const Case cases[] = {
        {7, "[IP-12]"},  // fits whole at size 8
        {6, "[IP-1\u2026"},  // [IP-12]… and [IP-12… do not fit
        {5, "[IP-\u2026"},
        {4, "[IP\u2026"},
        {3, "[I\u2026"},
        {2, "[\u2026"},  // [I… does not fit; [… is taken without measuring
    };
    for (const auto& c : cases) {
        const auto width = static_cast<std::uint32_t>(std::ceil(c.chars * m)) + 6;
        const FittedLabel f = fit_label(mono_font(), "[IP-12]", width, 5);
        EXPECT_EQ(f, (FittedLabel{c.text, 8.0})) << c.chars;
    }
    // A 6 px box has a room of 1 px.
    EXPECT_EQ(fit_label(mono_font(), "[IP-12]", 6, 5), (FittedLabel{"[\u2026", 8.0}));
    EXPECT_EQ(fit_label(mono_font(), "[IP-12]", 0, 5), (FittedLabel{"[\u2026", 8.0}));
    // One character is never cut.
    EXPECT_EQ(fit_label(mono_font(), "W", 6, 5), (FittedLabel{"W", 8.0}));
}

TEST(FitLabel, CutsNeverSplitACharacter) {
    const std::string label = "[\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80-12]";  // [é€😀-12]
    for (std::uint32_t width = 6; width < 60; ++width) {
        const FittedLabel f = fit_label(mono_font(), label, width, 5);
        if (f.text == label) continue;
        ASSERT_GE(f.text.size(), 4u);
        const std::string kept = f.text.substr(0, f.text.size() - 3);
        EXPECT_EQ(f.text.substr(kept.size()), "\u2026");
        EXPECT_EQ(label.compare(0, kept.size(), kept), 0);
        const std::size_t boundaries[] = {1, 3, 6, 10, 11, 12, 13, 14};
        EXPECT_NE(std::find(std::begin(boundaries), std::end(boundaries), kept.size()), std::end(boundaries))
            << width << ": " << kept.size();
    }
    // Malformed UTF-8 is measured and cut without trouble.
    const FittedLabel bad = fit_label(mono_font(), "\xFF\xFE\xC3", 12, 5);
    EXPECT_EQ(bad.size, 8.0);
}

TEST(FitLabel, LongLabelsAreCutQuickly) {
    const std::string label(200000, 'X');
    const FittedLabel f = fit_label(mono_font(), label, 100, 20);
    EXPECT_EQ(f.size, 8.0);
    EXPECT_LE(text_width(mono_font(), f.text, 8.0), 94.0);
    EXPECT_EQ(f.text.substr(f.text.size() - 3), "\u2026");
}

TEST(DrawLabel, TextIsBlackOnWhiteAndWhiteOtherwiseNeverBlended) {
    const RgbPixmap img = pattern_image(200, 60);
    struct Case {
        Fill fill;
        std::uint8_t bar, text;
    };
    for (const Case c : {Case{Fill::White, 255, 0}, Case{Fill::Black, 0, 255}, Case{Fill::Grey, 128, 255}}) {
        const RgbPixmap out = labeled(&mono_font(), img, box(10, 10, 180, 40, StyleKind::Labeled, c.fill, false, "[EMAIL-1]"));
        const BurnRect r{10, 10, 190, 50};
        std::set<Rgb> levels;
        for (std::uint32_t y = r.top; y < r.bottom; ++y) {
            for (std::uint32_t x = r.left; x < r.right; ++x) levels.insert(pixel(out, x, y));
        }
        EXPECT_EQ(levels, (std::set<Rgb>{Rgb{c.bar, c.bar, c.bar}, Rgb{c.text, c.text, c.text}}));
        EXPECT_GT(ink_of(out, r, c.text).count, 200);
    }
}

TEST(DrawLabel, NothingIsPaintedOutsideTheBox) {
    const RgbPixmap img = pattern_image(120, 40);
    // 5 px high: size 8 glyphs reach above and below the box's rows; and a
    // label cut to "[…" that is wider than its 6 px box.
    for (const Redaction& r : {box(10, 17, 100, 5, StyleKind::Labeled, Fill::Black, false, "[gjpqy|]"),
                               box(50, 10, 6, 20, StyleKind::Labeled, Fill::Grey, false, "[WWWWWW]"),
                               box(0, 0, 7, 7, StyleKind::Labeled, Fill::White, false, "\xE2\x96\x88")}) {
        const RgbPixmap out = labeled(&mono_font(), img, r);
        const BurnRect rect = burn_rect_of(r, img.width, img.height);
        for (std::uint32_t y = 0; y < img.height; ++y) {
            for (std::uint32_t x = 0; x < img.width; ++x) {
                if (!rect.contains(x, y)) {
                    ASSERT_EQ(pixel(out, x, y), pixel(img, x, y)) << x << "," << y;
                }
            }
        }
        EXPECT_GT(ink_of(out, rect, r.fill == Fill::White ? 0 : 255).count, 0);
    }
}

TEST(DrawLabel, GlyphsStayOutOfProtectedRectangles) {
    const RgbPixmap img = pattern_image(200, 60);
    const BurnRect guarded{60, 0, 90, 60};
    const std::vector<Redaction> list = {box(60, 0, 30, 60, StyleKind::Solid, Fill::Black, true),
                                         box(0, 5, 200, 50, StyleKind::Labeled, Fill::Black, false, "[MMMMMMMM]")};
    const RgbPixmap out = burn_redactions(&mono_font(), img, list);
    for (std::uint32_t y = 0; y < 60; ++y) {
        for (std::uint32_t x = guarded.left; x < guarded.right; ++x) ASSERT_EQ(pixel(out, x, y), pixel(img, x, y));
    }
    EXPECT_GT(ink_of(out, BurnRect{0, 5, 60, 55}, 255).count, 100);
    EXPECT_GT(ink_of(out, BurnRect{90, 5, 200, 55}, 255).count, 100);
}

TEST(DrawLabel, EdgePixelsArePaintedFromHalfCoverage) {
    // The full block glyph has straight vertical edges, so the coverage of the
    // pixel holding its left edge is the part of it right of the edge.
    const LabelFont& font = mono_font();
    const std::uint32_t block = font.glyph_index(U'\u2588');
    const GlyphBox gb = *font.glyph_box(block);
    const RgbPixmap img(400, 200);
    int painted = 0, left_alone = 0;
    for (std::uint32_t h = 60; h < 160; ++h) {
        const BurnRect r{100, 20, 300, 20 + h};
        const RgbPixmap out = labeled(&font, img, box(r.left, r.top, 200, h, StyleKind::Labeled, Fill::Black, false, "\u2588"));
        const FittedLabel f = fit_label(font, "\u2588", r.width(), r.height());
        const float s = label_scale(font, f.size);
        const double pen = (r.left + r.right) * 0.5 - text_width(font, f.text, f.size) * 0.5;
        const float edge = static_cast<float>(pen) + s * static_cast<float>(gb.x_min);
        const auto column = static_cast<std::uint32_t>(std::floor(edge));
        const double coverage = column + 1 - static_cast<double>(edge);
        if (std::fabs(coverage - 0.5) < 0.01) continue;  // within the rasteriser's resolution
        const std::uint32_t row = (r.top + r.bottom) / 2;
        const bool is_painted = pixel(out, column, row) == Rgb{255, 255, 255};
        EXPECT_EQ(is_painted, coverage >= 0.5) << "height " << h << " coverage " << coverage;
        EXPECT_EQ(pixel(out, column - 1, row), (Rgb{0, 0, 0}));
        EXPECT_EQ(pixel(out, column + 1, row), (Rgb{255, 255, 255}));
        (is_painted ? painted : left_alone)++;
    }
    EXPECT_GT(painted, 5);
    EXPECT_GT(left_alone, 5);
}

TEST(DrawLabel, IsCentredWithKerningAppliedWhenDrawing) {
    const LabelFont& font = kerned_font();
    const RgbPixmap img(600, 420);
    const BurnRect r{0, 10, 600, 410};  // size 240
    const RgbPixmap out = labeled(&font, img, box(0, 10, 600, 400, StyleKind::Labeled, Fill::Black, false, "AV"));
    const Ink ink = ink_of(out, r, 255);
    const float s = label_scale(font, 240.0);
    const std::uint32_t a = font.glyph_index(U'A'), v = font.glyph_index(U'V');
    const double pen = 300.0 - text_width(font, "AV", 240.0) * 0.5;
    const double v_origin = pen + s * font.advance(a) + s * font.kerning(a, v);
    EXPECT_NEAR(static_cast<double>(ink.left), pen + s * font.glyph_box(a)->x_min, 1.0);
    EXPECT_NEAR(static_cast<double>(ink.right), v_origin + s * font.glyph_box(v)->x_max, 1.0);
    // The ascender-to-descender band is centred on the box.
    const float baseline = static_cast<float>(210.0 + (s * font.ascender() + s * font.descender()) * 0.5);
    EXPECT_NEAR(static_cast<double>(ink.bottom), baseline - s * font.glyph_box(a)->y_min, 1.0);
    EXPECT_NEAR(static_cast<double>(ink.top), baseline - s * font.glyph_box(a)->y_max, 1.0);
}

TEST(DrawLabel, CharactersTheFontLacksDrawGlyphZero) {
    const LabelFont& font = mono_font();
    ASSERT_EQ(font.glyph_index(U'\U0001F600'), 0u);
    ASSERT_EQ(font.glyph_index(U'\U0010FFFD'), 0u);
    const RgbPixmap img(80, 40);
    const RgbPixmap a = labeled(&font, img, box(0, 0, 80, 40, StyleKind::Labeled, Fill::Black, false, "\U0001F600"));
    const RgbPixmap b = labeled(&font, img, box(0, 0, 80, 40, StyleKind::Labeled, Fill::Black, false, "\U0010FFFD"));
    EXPECT_EQ(a, b);
    EXPECT_GT(ink_of(a, BurnRect{0, 0, 80, 40}, 255).count, 20);
}

TEST(DrawLabel, NoFontOrNoLabelLeavesThePlainBar) {
    const RgbPixmap img = pattern_image(100, 40);
    const RgbPixmap plain = labeled(nullptr, img, box(5, 5, 90, 30, StyleKind::Solid, Fill::Grey));
    EXPECT_EQ(labeled(nullptr, img, box(5, 5, 90, 30, StyleKind::Labeled, Fill::Grey, false, "[IP-1]")), plain);
    EXPECT_EQ(labeled(&mono_font(), img, box(5, 5, 90, 30, StyleKind::Labeled, Fill::Grey, false, "")), plain);
    EXPECT_EQ(labeled(&mono_font(), img, box(5, 5, 90, 30, StyleKind::Labeled, Fill::Grey)), plain);
}

TEST(LabelFontLoading, RefusesOrSurvivesBrokenFontFiles) {
    std::ifstream in(testing::kMonoFontPath, std::ios::binary);
    const std::vector<std::uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 100000u);
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'},
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + 12),
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + 2000),
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)),
        std::vector<std::uint8_t>(whole.begin(), whole.end() - 1000),
    };
    int refused = 0;
    for (const auto& bytes : inputs) {
        auto font = LabelFont::from_bytes(bytes);
        if (!font) {
            EXPECT_FALSE(font.error().empty());
            ++refused;
            continue;
        }
        // Whatever parses must measure and draw without trouble.
        const RgbPixmap img(120, 40);
        const RgbPixmap out = labeled(&font.value(), img, box(0, 0, 120, 40, StyleKind::Labeled, Fill::Black, false, "[EMAIL-1]"));
        EXPECT_EQ(out.width, 120u);
        EXPECT_GE(text_width(font.value(), "[EMAIL-1]", 20.0), 0.0);
    }
    EXPECT_GE(refused, 3);
    EXPECT_TRUE(LabelFont::from_file("/nonexistent/font.ttf").error().find("font") != std::string::npos);
}

}  // namespace
}  // namespace murkline
