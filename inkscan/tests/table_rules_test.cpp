#include "stages/refinement/table_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "layout_fixtures.hpp"

namespace inkscan {
namespace {

using testing::word;

constexpr float kPaper = 0.45f;

// White paper 100 px wide and 40 px high; text ink blocks over rows 12 to 28.
struct Sheet {
    Tensor image{{1, 40, 100}, kPaper};
    Sheet& ink(int x0, int x1, int y0 = 12, int y1 = 28, float value = -0.45f) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) image.data[static_cast<std::size_t>(y) * 100 + x] = value;
        }
        return *this;
    }
    // A light grey grid line over the whole height.
    Sheet& rule(int x, int w = 1) { return ink(x, x + w, 0, 40, 0.3f); }
};

TEST(RuleColumns, FindsThinRulesBetweenText) {
    const PixelRect all{0, 0, 100, 40};
    struct Case {
        const char* name;
        Sheet sheet;
        std::vector<std::int32_t> rules;
    } cases[] = {
        {"a grid line between two cells", Sheet().ink(10, 40).rule(45).ink(50, 90), {45}},
        {"a two-pixel rule gives its middle", Sheet().ink(10, 40).rule(45, 2).ink(50, 90), {46}},
        {"two rules", Sheet().ink(5, 20).rule(25).ink(30, 50).rule(60).ink(70, 90), {25, 60}},
        {"text only", Sheet().ink(10, 40).ink(50, 90), {}},
        {"a glyph as tall as the text is not a rule", Sheet().ink(10, 40).ink(45, 46).ink(50, 90), {}},
        {"a rule with text on one side only", Sheet().ink(10, 40).rule(95), {}},
        {"a bar wider than a rule", Sheet().ink(10, 40).rule(44, 5).ink(55, 90), {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rule_columns(c.sheet.image, all), c.rules);
    }
    // A rectangle that only covers the text's rows makes every text column
    // look full: the caller gives rows above and below the ink.
    EXPECT_TRUE(rule_columns(Sheet().ink(10, 40).rule(45).ink(50, 90).image, {0, 12, 100, 28}).empty());
    EXPECT_TRUE(rule_columns(Tensor({40, 100}, kPaper), all).empty());
}

TEST(SplitWordsAtRules, UprightWordsPartAtTheRule) {
    const Tensor image = Sheet().ink(10, 40).rule(45).ink(50, 90).image;
    TextLine line{{word(6, 9, 88, 22)}};
    split_words_at_rules(line, image);
    ASSERT_EQ(line.words.size(), 2u);
    EXPECT_EQ(line.words[0], word(6, 9, 38, 22));
    EXPECT_EQ(line.words[1], word(47, 9, 47, 22));

    // A slanted word stays whole.
    WordBox slanted = word(6, 9, 88, 22);
    slanted.up_x = 0.1f;
    slanted.up_y = 0.995f;
    TextLine tilted{{slanted}};
    split_words_at_rules(tilted, image);
    EXPECT_EQ(tilted.words, std::vector<WordBox>{slanted});
}

}  // namespace
}  // namespace inkscan
