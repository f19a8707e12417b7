#include "stages/refinement/lookalike_chars.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stages/engine.hpp"
#include "stages/utf8.hpp"

namespace inkscan {
namespace {

const std::u32string& alphabet() {
    static const auto a = utf8_to_code_points(default_alphabet());
    return a;
}

std::uint32_t class_of(char32_t c) { return static_cast<std::uint32_t>(alphabet().find(c) + 1); }

TEST(NoteLookalikeTwins, TheTwinOfTheOtherKindWithinTheMargin) {
    const std::size_t classes = alphabet().size() + 1;
    struct Case {
        char32_t read;
        std::vector<std::pair<char32_t, float>> others;  // scores below the read class's 0
        char32_t twin;
    };
    const Case cases[] = {
        {U'o', {{U'0', -1.5f}}, U'0'},
        {U'o', {{U'0', -5.5f}}, U'0'},
        {U'o', {{U'0', -6.5f}}, 0},
        {U'o', {{U'O', -0.5f}, {U'0', -2.0f}}, U'0'},  // another letter is no twin
        {U'0', {{U'o', -2.0f}, {U'O', -1.0f}}, U'O'},  // of two letters the higher
        {U'1', {{U'l', -0.2f}}, U'l'},
        {U'I', {{U'1', -2.9f}}, U'1'},
        {U'a', {{U'0', -0.1f}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> scores(classes, -50.0f);
        scores[class_of(c.read)] = 0.0f;
        for (const auto& [ch, score] : c.others) scores[class_of(ch)] = score;
        std::vector<DecodedStep> steps{{class_of(c.read), 0}};
        note_lookalike_twins(steps, ScoreView{scores.data(), 1, classes, classes}, alphabet());
        EXPECT_EQ(steps[0].twin_class, c.twin == 0 ? 0 : class_of(c.twin)) << static_cast<char>(c.read);
        if (c.twin != 0) {
            EXPECT_FLOAT_EQ(steps[0].twin_shortfall, -scores[class_of(c.twin)]);
        }
    }
}

TEST(NoteLookalikeTwins, StepsOutsideTheScoresAreLeftAlone) {
    const std::size_t classes = alphabet().size() + 1;
    std::vector<float> scores(classes, 0.0f);
    std::vector<DecodedStep> steps{{class_of(U'o'), 3, 7}};
    note_lookalike_twins(steps, ScoreView{scores.data(), 1, classes, classes}, alphabet());
    EXPECT_EQ(steps[0].twin_class, 0u);
}

// A line of `text` in which every 0, 1, o, O, l and I has its twin noted,
// `shortfall` below it.
RecognizedLine doubtful_line(const std::u32string& text, float shortfall = 0.0f) {
    RecognizedLine line;
    for (char32_t c : text) {
        char32_t twin = 0;
        if (c == U'o' || c == U'O') twin = U'0';
        if (c == U'l' || c == U'I') twin = U'1';
        if (c == U'0') twin = U'o';
        if (c == U'1') twin = U'l';
        line.push_back({c, {}, twin, twin == 0 ? 0.0f : shortfall});
    }
    return line;
}

std::string ascii(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

std::u32string text_of(const RecognizedLine& line) {
    std::u32string out;
    for (const auto& c : line) out.push_back(c.ch);
    return out;
}

TEST(SettleLookalikes, HexWordsAndLastLabelsOfNames) {
    struct Case {
        std::u32string read, settled;
    };
    const Case cases[] = {
        // hexadecimal words take digits
        {U"id fod7ba8a-1955-4765", U"id f0d7ba8a-1955-4765"},
        {U"ether el:62:af:27:cc:4f brd", U"ether e1:62:af:27:cc:4f brd"},
        {U"b0d5-efla4ccc549a Leeds", U"b0d5-ef1a4ccc549a Leeds"},
        {U"5D-C3-B4-25-O6-56", U"5D-C3-B4-25-06-56"},
        // ... but not ordinary words, short ones or ones with few digits
        {U"hello-world-4242", U"hello-world-4242"},
        {U"deadbeef-cafe-l0", U"deadbeef-cafe-l0"},
        {U"a2-fold", U"a2-fold"},
        {U"called decoded", U"called decoded"},
        // the last label of a dotted name takes letters
        {U"okhan@brightwave.i0", U"okhan@brightwave.io"},
        {U"node=db-10.fjordline.n0.", U"node=db-10.fjordline.no."},
        // ... but not numbers, versions or names without a dot
        {U"from 10.0.0.1 ok", U"from 10.0.0.1 ok"},
        {U"v1.2.10 and 1.0a", U"v1.2.10 and 1.0a"},
        {U"global eth0", U"global eth0"},
        {U"host.x", U"host.x"},
    };
    for (const Case& c : cases) {
        RecognizedLine line = doubtful_line(c.read);
        settle_lookalikes(line);
        EXPECT_EQ(text_of(line), c.settled) << ascii(c.read);
    }
}

TEST(SettleLookalikes, TheShapeOfAWordTakesOnlyCloseTwins) {
    for (const float shortfall : {2.9f, 3.1f}) {
        RecognizedLine line = doubtful_line(U"fod7ba8a-1955 brightwave.i0", shortfall);
        settle_lookalikes(line);
        EXPECT_EQ(text_of(line), shortfall < lookalike_margin ? U"f0d7ba8a-1955 brightwave.io"
                                                              : U"fod7ba8a-1955 brightwave.i0");
    }
}

// Only the characters marked in `doubtful` have their twins noted; the mask
// may be shorter than the text.
RecognizedLine line_with_twins(const std::u32string& text, const std::u32string& doubtful, float shortfall) {
    RecognizedLine line = doubtful_line(text, shortfall);
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (k >= doubtful.size() || doubtful[k] == U' ') line[k].twin = 0;
    }
    return line;
}

TEST(SettleLookalikes, AccountNumbersTakeTheTwinsTheirCheckDigitsAskFor) {
    struct Case {
        std::u32string read, doubtful, settled;
    };
    const Case cases[] = {
        // the country's letter read as a digit
        {U"\"N05045790686126\",", U"  ^", U"\"NO5045790686126\","},
        // a letter of the bank code read as a digit, among digits that stay
        {U"IBAN: NL51RAB09210380773", U"             ^  ^^", U"IBAN: NL51RABO9210380773"},
        // a small l for a capital I
        {U"FR318310929309ND3138TA7R406", U"                 ^", U"FR318310929309ND3I38TA7R406"},
        // no twins that pass the check: nothing changes
        {U"NL51RAB09210380774", U"       ^", U"NL51RAB09210380774"},
        // a valid number stays as read
        {U"GB82WEST12345698765432", U"            ^", U"GB82WEST12345698765432"},
        // not shaped like one: lower-case letters
        {U"N05045790686126abc", U"^^^^^^^^^^^^^^^^^^", U"N05045790686126abc"},
    };
    for (const Case& c : cases) {
        std::u32string doubtful = c.doubtful;
        doubtful.resize(c.read.size(), U' ');
        for (char32_t& d : doubtful) d = d == U'^' ? U'^' : U' ';
        RecognizedLine line = line_with_twins(c.read, doubtful, 5.0f);
        settle_lookalikes(line);
        EXPECT_EQ(text_of(line), c.settled) << ascii(c.read);
    }
}

TEST(SettleLookalikes, AccountNumbersIgnoreTwinsBeyondTheirMargin) {
    RecognizedLine line = line_with_twins(U"N05045790686126", U" ^", checked_lookalike_margin + 0.5f);
    settle_lookalikes(line);
    EXPECT_EQ(text_of(line), U"N05045790686126");
}

TEST(SettleLookalikes, WithoutANotedTwinTheCharacterStays) {
    RecognizedLine line = doubtful_line(U"fod7ba8a-1955 brightwave.i0");
    for (auto& c : line) c.twin = 0;
    settle_lookalikes(line);
    EXPECT_EQ(text_of(line), U"fod7ba8a-1955 brightwave.i0");
}

}  // namespace
}  // namespace inkscan
