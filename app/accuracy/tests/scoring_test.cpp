// The benchmark's measures on small hand-made screens: what counts as ink,
// when a value is covered, over-redaction, touched look-alikes, which values a
// profile is meant to redact, and how OCR characters are paired with lines.
#include <gtest/gtest.h>

#include "scoring.hpp"

namespace murkline::accuracy {
namespace {

// Ink differs from paper by about 200 levels per channel and the fringe by about 50, less than
// half the box's strongest contrast, so only the ink colour counts as ink.
constexpr std::uint8_t kPaper[3] = {250, 250, 252};
constexpr std::uint8_t kInk[3] = {30, 40, 60};
constexpr std::uint8_t kFringe[3] = {200, 200, 205};  // anti-aliasing: less than half the contrast

RgbPixmap paper(std::uint32_t w, std::uint32_t h) {
    RgbPixmap image(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) std::copy(kPaper, kPaper + 3, image.at(x, y));
    }
    return image;
}

// Fills the half-open rectangle [x0, x1) x [y0, y1); there is no clipping, so callers keep it
// inside the image.
void fill(RgbPixmap& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
          const std::uint8_t* colour) {
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) std::copy(colour, colour + 3, image.at(x, y));
    }
}

// A "glyph": a 4 x 10 ink bar with a one-pixel fringe on its right.
void glyph(RgbPixmap& image, std::uint32_t x, std::uint32_t y) {
    // Columns x..x+3 are ink (4 x 10 = 40 pixels); column x+4 is the fringe.
    fill(image, x, y, x + 4, y + 10, kInk);
    fill(image, x + 4, y, x + 5, y + 10, kFringe);
}

constexpr std::uint8_t kBar[3] = {0, 0, 0};

// Glyphs at x 10 and 20 give 2 x 40 = 80 ink pixels, and the box (x 8..27, y 3..16) holds both
// with their fringes. A bar over x 8..11 changes columns 10 and 11, 2 x 10 = 20 pixels; a bar over
// 8..15 changes the whole first glyph, 40; a bar from 30 lies outside the box, 0.
TEST(InkInBox, CountsGlyphPixelsOnlyAndWhatTheBurnChanged) {
    RgbPixmap original = paper(60, 20);
    glyph(original, 10, 5);
    glyph(original, 20, 5);
    const TruthBox box{8, 3, 20, 14};

    EXPECT_EQ(ink_in_box(original, original, box).ink, 80u) << "fringe and paper are no ink";
    EXPECT_EQ(ink_in_box(original, original, box).changed, 0u);

    struct Case {
        const char* what;
        std::uint32_t x0, x1;
        std::size_t changed;
    };
    for (const Case& c : {Case{"bar over both glyphs", 8, 28, 80}, Case{"bar over the first glyph", 8, 16, 40},
                          Case{"bar over half a glyph", 8, 12, 20}, Case{"bar beside the glyphs", 30, 60, 0}}) {
        RgbPixmap burned = original;
        fill(burned, c.x0, 0, c.x1, 20, kBar);
        EXPECT_EQ(ink_in_box(original, burned, box).changed, c.changed) << c.what;
    }
}

// The panel is the most common colour of the box and its ring, so the light 4 x 10 bar is the ink,
// 40 pixels. The box at -10, -10 sized 20 x 30 is clipped to x 0..9, y 0..19, which still holds
// the whole bar.
TEST(InkInBox, BackgroundIsTheBoxsOwnAndClippedBoxesAreSafe) {
    // Light text on a dark panel: the panel colour is the background.
    RgbPixmap original = paper(40, 20);
    constexpr std::uint8_t panel[3] = {20, 22, 28};
    constexpr std::uint8_t light[3] = {220, 225, 230};
    fill(original, 0, 0, 40, 20, panel);
    fill(original, 5, 5, 9, 15, light);
    EXPECT_EQ(ink_in_box(original, original, TruthBox{2, 2, 12, 16}).ink, 40u);
    // Boxes partly or wholly outside the image count only what lies inside.
    EXPECT_EQ(ink_in_box(original, original, TruthBox{-10, -10, 20, 30}).ink, 40u);
    EXPECT_EQ(ink_in_box(original, original, TruthBox{100, 100, 5, 5}).ink, 0u);
    EXPECT_EQ(ink_in_box(original, original, TruthBox{3, 3, 0, 0}).ink, 0u);
}

Scene one_line_scene() {
    // "id 1234 v2" : value at x 20..40, look-alike at x 50..60, plain text at 0..10.
    Scene scene;
    scene.width = 80;
    scene.height = 20;
    scene.lines = {TruthLine{"id 1234 v2", TruthBox{0, 2, 62, 16}}};
    scene.values = {TruthValue{"uuid", "1234", {TruthBox{20, 2, 20, 16}}, {0}}};
    scene.lookalikes = {TruthLookalike{"version", "v2", {TruthBox{50, 2, 10, 16}}, {0}}};
    return scene;
}

RgbPixmap one_line_image() {
    RgbPixmap image = paper(80, 20);
    // Each bar is 3 x 10 = 30 ink pixels: bars 0 and 5 are plain text (60), 20 to 35 are the value
    // (120), 50 and 55 the look-alike (60). Plain text and look-alike both lie outside the value's
    // box, so other-text ink is 60 + 60 = 120.
    for (std::uint32_t x : {0u, 5u, 20u, 25u, 30u, 35u, 50u, 55u}) fill(image, x, 5, x + 3, 15, kInk);
    return image;
}

TEST(ScoreBurn, CoverageOverRedactionAndLookalikes) {
    const Scene scene = one_line_scene();
    const RgbPixmap original = one_line_image();
    const Profile profile = profile_by_id("pentest-report");
    struct Case {
        const char* what;
        std::uint32_t x0, x1;  // the burned bar
        bool covered;
        std::size_t other_changed;  // of 60 ink pixels of plain text and look-alike
        std::size_t touched;
    };
    // A bar over 17..33 leaves the value's bar at x 35..37 unchanged, so the value is not covered;
    // 17..61 also changes the whole look-alike, its 60 ink pixels, so it is touched; 0..79 changes
    // all 120.
    for (const Case& c : {Case{"nothing burned", 0, 0, false, 0, 0},
                          Case{"exactly the value", 17, 43, true, 0, 0},
                          Case{"the value but its last glyph", 17, 34, false, 0, 0},
                          Case{"value and look-alike", 17, 62, true, 60, 1},
                          Case{"the whole line", 0, 80, true, 60 + 60, 1}}) {
        RgbPixmap burned = original;
        fill(burned, c.x0, 0, c.x1, 20, kBar);
        const SceneScore score = score_burn(scene, original, burned, profile);
        ASSERT_EQ(score.values.size(), 1u);
        EXPECT_TRUE(score.values[0].expected);
        EXPECT_EQ(score.values[0].covered, c.covered) << c.what;
        EXPECT_EQ(score.other_text.ink, 120u) << c.what;
        EXPECT_EQ(score.other_text.changed, c.other_changed) << c.what;
        EXPECT_EQ(score.touched_lookalikes.size(), c.touched) << c.what;
    }
}

// One of 60 ink pixels is about 1.7 %, under the 5 % mark; the second fill extends the first down
// to y 9, 5 of 60, about 8.3 %, which is over it.
TEST(ScoreBurn, AFewPixelsOfALookalikeDoNotCountAsTouched) {
    const Scene scene = one_line_scene();
    const RgbPixmap original = one_line_image();
    RgbPixmap burned = original;
    fill(burned, 50, 5, 51, 6, kBar);  // 1 of its 60 ink pixels
    EXPECT_TRUE(score_burn(scene, original, burned, default_profile()).touched_lookalikes.empty());
    fill(burned, 50, 5, 51, 10, kBar);  // 5 of 60
    EXPECT_EQ(score_burn(scene, original, burned, default_profile()).touched_lookalikes.size(), 1u);
}

TEST(ExpectedUnder, FollowsTheProfilesKindsAndPrivateAddressRule) {
    struct Case {
        const char* profile;
        const char* kind;
        const char* text;
        bool expected;
    };
    for (const Case& c : {
             Case{"pentest-report", "uuid", "x", true},
             Case{"pentest-report", "ipv4", "10.1.2.3", true},
             Case{"pentest-report", "macHomePath", "alice", false},
             Case{"client-demo", "uuid", "x", false},
             Case{"client-demo", "ipv4", "10.1.2.3", false},
             Case{"client-demo", "ipv4", "172.31.0.1", false},
             Case{"client-demo", "ipv4", "172.32.0.1", true},
             Case{"client-demo", "ipv4", "192.168.7.7", false},
             Case{"client-demo", "ipv4", "52.14.233.7", true},
             Case{"client-demo", "email", "a@b.io", true},
             Case{"public-blog", "windowsProfilePath", "alice", true},
         }) {
        // No boxes or lines: only the kind and the text decide.
        const TruthValue value{c.kind, c.text, {}, {}};
        EXPECT_EQ(expected_under(profile_by_id(c.profile), value), c.expected) << c.profile << " " << c.kind << " " << c.text;
    }
}

// An OCR line whose characters are `width` wide from x, one box per byte.
OcrLine read_line(const std::string& text, double x, double y, double width = 10) {
    OcrLine line;
    line.text = text;
    for (std::size_t i = 0; i < text.size(); ++i) line.byte_boxes.push_back(BoxF{x + width * static_cast<double>(i), y, width, 16});
    line.x = x;
    line.y = y;
    line.w = width * static_cast<double>(text.size());
    line.h = 16;
    return line;
}

// Truth has 12 + 12 + 7 = 31 characters, because "eth0  UP" counts as "eth0 UP". In the glued line
// the 13th byte sits at 120 + 30 = 150, inside the second cell. The second "UP" has centres 55 and
// 65, the same as the first, so the reading becomes "eth0 UUPP", two insertions. "x y" at y 60
// lies below every line; that case expects 2. Nothing read is 31 deletions.
TEST(CharacterErrors, PairsCharactersWithTheLineThatHoldsThem) {
    // Two table cells side by side, and a second row below.
    const std::vector<TruthLine> truth = {
        TruthLine{"Tara Brennan", TruthBox{0, 0, 120, 16}},
        TruthLine{"+61438349295", TruthBox{150, 0, 120, 16}},
        TruthLine{"eth0  UP", TruthBox{0, 30, 80, 16}},
    };
    struct Case {
        const char* what;
        std::vector<OcrLine> ocr;
        std::size_t edits;
    };
    std::vector<Case> cases;
    cases.push_back({"each cell read as its own line", {read_line("Tara Brennan", 0, 0), read_line("+61438349295", 150, 0), read_line("eth0 UP", 0, 30)}, 0});
    {
        // One glued line across both cells: the characters still fall in their cells.
        OcrLine glued = read_line("Tara Brennan+61438349295", 0, 0);
        for (std::size_t i = 12; i < glued.byte_boxes.size(); ++i) glued.byte_boxes[i].x += 30;
        cases.push_back({"glued row with characters in place", {glued, read_line("eth0 UP", 0, 30)}, 0});
    }
    cases.push_back({"lost space", {read_line("Tara Brennan", 0, 0), read_line("+61438349295", 150, 0), read_line("eth0UP", 0, 30)}, 1});
    cases.push_back({"dropped plus", {read_line("Tara Brennan", 0, 0), read_line("61438349295", 160, 0), read_line("eth0 UP", 0, 30)}, 1});
    cases.push_back({"misread letter", {read_line("Tara Brennan", 0, 0), read_line("+6143834929S", 150, 0), read_line("eth0 UP", 0, 30)}, 1});
    cases.push_back({"a line read twice over itself", {read_line("Tara Brennan", 0, 0), read_line("+61438349295", 150, 0), read_line("eth0 UP", 0, 30), read_line("UP", 50, 30)}, 2});
    cases.push_back({"stray characters outside every line", {read_line("Tara Brennan", 0, 0), read_line("+61438349295", 150, 0), read_line("eth0 UP", 0, 30), read_line("x y", 300, 60)}, 2});
    cases.push_back({"nothing read", {}, 12 + 12 + 7});
    for (const Case& c : cases) {
        const CharErrors errors = character_errors(truth, c.ocr);
        EXPECT_EQ(errors.truth_chars, 12u + 12u + 7u) << c.what << " (white space runs count as one)";
        EXPECT_EQ(errors.edits, c.edits) << c.what;
    }
}

TEST(CharacterErrors, MultiByteCharactersAndShortBoxListsAreSafe) {
    // "a·b" is 4 bytes but 3 code points; `read_line` gives each byte a 10-wide box, so all four
    // fit in the 40-wide line, and the truth counts 3 characters.
    const std::vector<TruthLine> truth = {TruthLine{"a·b", TruthBox{0, 0, 40, 16}}};
    EXPECT_EQ(character_errors(truth, {read_line("a·b", 0, 0)}).edits, 0u);
    EXPECT_EQ(character_errors(truth, {read_line("a·b", 0, 0)}).truth_chars, 3u);
    OcrLine short_boxes = read_line("ab", 0, 0);
    short_boxes.text = "abc";  // the third byte has no box: never placed, so an extra and a missing character
    EXPECT_EQ(character_errors({TruthLine{"abc", TruthBox{0, 0, 40, 16}}}, {short_boxes}).edits, 2u);
}

// Only values marked expected count: values of 10 of 10 changed and 5 of 10 give recall 1 / 2 and
// mean ink share (1.0 + 0.5) / 2 = 0.75. Over-redaction is 2 of 200 + 200 ink pixels. The scene's
// one look-alike counts once for each of the 2 adds, and "macHomePath" gets no tally because it is
// never expected.
TEST(Summary, AddsUpExpectedValuesOnly) {
    Scene scene = one_line_scene();
    scene.values.push_back(TruthValue{"macHomePath", "alice", {TruthBox{0, 2, 10, 16}}, {0}});
    SceneScore score;
    score.values = {ValueScore{true, {10, 10}, true}, ValueScore{false, {10, 0}, false}};
    score.other_text = {200, 2};
    score.touched_lookalikes = {0};
    Summary total;
    total.add(scene, score);
    total.add(scene, SceneScore{{ValueScore{true, {10, 5}, false}, ValueScore{false, {}, false}}, {200, 0}, {}});
    total.add(CharErrors{3, 100});
    EXPECT_EQ(total.expected, 2u);
    EXPECT_EQ(total.covered, 1u);
    EXPECT_DOUBLE_EQ(total.recall(), 0.5);
    EXPECT_DOUBLE_EQ(total.mean_ink_share(), 0.75);
    EXPECT_DOUBLE_EQ(total.over_redaction(), 2.0 / 400.0);
    EXPECT_EQ(total.lookalikes, 2u);
    EXPECT_EQ(total.lookalikes_touched, 1u);
    EXPECT_DOUBLE_EQ(total.char_error_rate(), 0.03);
    EXPECT_EQ(total.kinds.at("uuid").expected, 2u);
    EXPECT_FALSE(total.kinds.contains("macHomePath"));
}

}  // namespace
}  // namespace murkline::accuracy
