#pragma once
// The rules the engine applies to what its networks give, each of which can
// be switched off to measure what it earns. All are on in normal use.

#include <array>
#include <bitset>
#include <optional>
#include <string_view>

namespace inkscan {

enum class TextRule : unsigned {
    enlarge_small_text,  // read small text again from an enlarged copy of the image
    crop_margins,        // line images keep background above and below the ink
    table_rules,         // words split at a table's thin cell rules
    backslashes,         // upright look-alikes over a backslash stroke read as backslashes
    repeated_glyphs,     // one decoded run over two equal glyphs read as two characters
    lookalikes,          // look-alike digits and letters settled by the word around them
    ink_word_gaps,       // spaces where the line's ink shows a word gap the network read across
    monospace_cells,     // on a fixed-width line, a space only where a whole cell is empty
    word_gaps,           // gaps between detected words become spaces
    fit_spaces,          // spaces span the blank between the glyphs around them
    reach_line_ends,     // a line's first and last glyph reach the end of their ink
};

struct TextRuleName {
    TextRule rule;
    std::string_view name;
};

inline constexpr std::array<TextRuleName, 11> text_rule_names{{
    {TextRule::enlarge_small_text, "enlarge-small-text"},
    {TextRule::crop_margins, "crop-margins"},
    {TextRule::table_rules, "table-rules"},
    {TextRule::backslashes, "backslashes"},
    {TextRule::repeated_glyphs, "repeated-glyphs"},
    {TextRule::lookalikes, "lookalikes"},
    {TextRule::ink_word_gaps, "ink-word-gaps"},
    {TextRule::monospace_cells, "monospace-cells"},
    {TextRule::word_gaps, "word-gaps"},
    {TextRule::fit_spaces, "fit-spaces"},
    {TextRule::reach_line_ends, "reach-line-ends"},
}};

inline std::optional<TextRule> text_rule_named(std::string_view name) {
    for (const auto& entry : text_rule_names) {
        if (entry.name == name) return entry.rule;
    }
    return std::nullopt;
}

// Which rules are on; every one is until switched off.
class TextRules {
public:
    bool on(TextRule rule) const { return !off_.test(static_cast<std::size_t>(rule)); }
    void switch_off(TextRule rule) { off_.set(static_cast<std::size_t>(rule)); }

private:
    std::bitset<text_rule_names.size()> off_;
};

}  // namespace inkscan
