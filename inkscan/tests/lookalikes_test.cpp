/*
 * Tests settle_lookalikes, which rewrites a decoded step when a digit and a letter drawn alike (0
 * and o or O, 1 and l or I) both score close, choosing by the word around it. Each case builds a
 * score table with scored_line, runs the function on its steps, and compares the text read back
 * through text_of. Other tests edit single scores to check which step is consulted, how rival
 * letters are ranked and what is ignored.
 */
#include "stages/refinement/lookalikes.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "stages/engine.hpp"
#include "stages/utf8.hpp"

namespace inkscan {
namespace {

const std::u32string& alphabet() {
    static const std::u32string a = utf8_to_code_points(default_alphabet());
    return a;
}

// Class 0 is the blank, so alphabet position p is class p + 1; a character missing from the
// alphabet gives npos + 1, which wraps to class 0.
std::uint32_t class_of(char32_t c) { return static_cast<std::uint32_t>(alphabet().find(c) + 1); }

// A line read as `text`, one time step per character with a blank step
// after each; at the step of character `at` the classes of `rivals` score
// `margin` below the class read.
struct Scored {
    std::vector<float> scores;
    std::vector<DecodedStep> steps;
    // The row count passed is scores.size() / classes, one row per time step.
    ScoreView view() const {
        const std::size_t classes = alphabet().size() + 1;
        return ScoreView{scores.data(), scores.size() / classes, classes, classes};
    }
};

// For "ab" this yields four rows (a, blank, b, blank) and steps at positions 0 and 2; with margin
// 1.0 a rival scores -1.1 against the read class's -0.1, the blank row gives class 0 -0.01, and
// every other class scores -30.
Scored scored_line(std::u32string_view text, std::size_t at, std::u32string_view rivals, float margin) {
    const std::size_t classes = alphabet().size() + 1;
    Scored line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::vector<float> row(classes, -30.0f);
        row[class_of(text[i])] = -0.1f;
        if (i == at) {
            for (char32_t r : rivals) row[class_of(r)] = -0.1f - margin;
        }
        line.steps.push_back({class_of(text[i]), static_cast<std::uint32_t>(2 * i)});
        line.scores.insert(line.scores.end(), row.begin(), row.end());
        std::vector<float> blank(classes, -30.0f);
        blank[0] = -0.01f;
        line.scores.insert(line.scores.end(), blank.begin(), blank.end());
    }
    return line;
}

std::u32string text_of(const std::vector<DecodedStep>& steps) {
    std::u32string text;
    // Inverts class_of: class k is alphabet position k - 1.
    for (const auto& s : steps) text.push_back(alphabet()[s.class_index - 1]);
    return text;
}

struct Case {
    const char* name;
    std::u32string_view read;
    std::size_t at;
    std::u32string_view rivals;
    float margin;
    std::u32string_view settled;
};

TEST(SettleLookalikes, LetWordsDecideBetweenDigitsAndLettersDrawnAlike) {
    // In the first case the step at position 2 has 0 at -0.1 and both o and O at -1.1; inside a
    // lower-case word only o fits, so the line settles to boxy.
    const Case cases[] = {
        {"digit inside a lower-case word", U"b0xy-64", 1, U"oO", 1.0f, U"boxy-64"},
        {"digit inside an upper-case word", U"CACHE_M0DE", 7, U"oO", 2.0f, U"CACHE_MODE"},
        {"digit inside a capitalised word", U"Err0r", 3, U"oO", 2.0f, U"Error"},
        {"digit starting a word", U"1ogin ok", 0, U"lI", 3.0f, U"login ok"},
        {"letter inside a number", U"+44 1o94", 5, U"0", 1.0f, U"+44 1094"},
        {"digit ending a file name", U"tools\\renew.ps1", 14, U"lI", 1.0f, U"tools\\renew.ps1"},
        {"network sure of the digit", U"b0xy", 1, U"oO", 7.0f, U"b0xy"},
        {"hexadecimal run", U"ef1a-b0de", 6, U"oO", 0.5f, U"ef1a-b0de"},
        {"digit ending a word", U"eth0 up", 3, U"oO", 0.5f, U"eth0 up"},
        {"digit ending a label", U"node-eu1-22", 7, U"lI", 0.5f, U"node-eu1-22"},
        {"digit starting a short word", U"1a", 0, U"lI", 0.5f, U"1a"},
        {"other digits in the word", U"PR0XY5Q", 2, U"oO", 0.5f, U"PR0XY5Q"},
        {"mixed-case random token", U"Tmq0XVE", 3, U"oO", 0.5f, U"Tmq0XVE"},
        {"other letters in the number", U"Qb5o5WT", 3, U"0", 0.5f, U"Qb5o5WT"},
        {"letter only when its case fits", U"SIGN0UT", 4, U"o", 0.5f, U"SIGN0UT"},
        {"no look-alike letter scored close", U"b0xy", 1, U"", 0.5f, U"b0xy"},
    };
    for (const auto& c : cases) {
        auto line = scored_line(c.read, c.at, c.rivals, c.margin);
        settle_lookalikes(line.steps, line.view(), alphabet());
        EXPECT_EQ(text_of(line.steps), c.settled) << c.name;
    }
}

TEST(SettleLookalikes, PrefersTheLikelierOfTheFittingLetters) {
    // Both l and I fit a word start; the network's scores choose.
    auto line = scored_line(U"1ogin", 0, U"I", 2.0f);
    line.scores[class_of(U'l')] = -3.0f;
    settle_lookalikes(line.steps, line.view(), alphabet());
    EXPECT_EQ(text_of(line.steps), U"Iogin");
}

TEST(SettleLookalikes, LooksAtTheStepWhereTheCharacterScoresBest) {
    // The character spans steps 2 and 3; its rival is close only at step 3,
    // where the character itself scores best.
    auto line = scored_line(U"b0xy", 99, U"", 0.0f);
    const std::size_t classes = alphabet().size() + 1;
    // Row 3 is the blank row after the 0 read at row 2; giving 0 a score of -0.05 there, above its
    // -0.1 at row 2, makes row 3 its best step, and o is within 0.95 of it.
    float* second = line.scores.data() + 3 * classes;
    second[0] = -30.0f;
    second[class_of(U'0')] = -0.05f;
    second[class_of(U'o')] = -1.0f;
    settle_lookalikes(line.steps, line.view(), alphabet());
    EXPECT_EQ(text_of(line.steps), U"boxy");
}

TEST(SettleLookalikes, IgnoresExcludedClassesAndStepsOutsideTheScores) {
    auto excluded = scored_line(U"b0xy", 1, U"o", 1.0f);
    // Row 2 is the step of the 0; an o score of minus infinity there marks o as excluded, so
    // nothing changes.
    excluded.scores[2 * (alphabet().size() + 1) + class_of(U'o')] = -std::numeric_limits<float>::infinity();
    settle_lookalikes(excluded.steps, excluded.view(), alphabet());
    EXPECT_EQ(text_of(excluded.steps), U"b0xy");

    auto outside = scored_line(U"b0xy", 1, U"o", 1.0f);
    for (auto& s : outside.steps) s.position += 1000;
    settle_lookalikes(outside.steps, outside.view(), alphabet());  // reads the last step, no further
    EXPECT_EQ(outside.steps.size(), 4u);

    // The expectation checks only that the step's class index is left untouched.
    std::vector<DecodedStep> unknown{{500, 0}};
    settle_lookalikes(unknown, outside.view(), alphabet());
    EXPECT_EQ(unknown[0].class_index, 500u);
}

}  // namespace
}  // namespace inkscan
