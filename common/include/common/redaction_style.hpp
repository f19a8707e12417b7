#pragma once
// How a redaction box is burned: its style and, for the bar styles, its fill,
// with the words that name them toward the page.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/word_table.hpp"

namespace murkline {

enum class StyleKind : std::uint8_t { Solid = 0, Labeled = 1, Blur = 2, Pixelate = 3 };
enum class Fill : std::uint8_t { Black = 0, White = 1, Grey = 2 };

inline constexpr std::array<std::string_view, 4> STYLE_WORDS = {"solid", "labeled", "blur", "pixelate"};
inline constexpr std::array<std::string_view, 3> FILL_WORDS = {"black", "white", "grey"};

constexpr std::string_view style_word(StyleKind style) { return word_of(STYLE_WORDS, style); }
constexpr std::string_view fill_word(Fill fill) { return word_of(FILL_WORDS, fill); }
// Exact, case-sensitive; any other word gives none.
constexpr std::optional<StyleKind> style_from_word(std::string_view word) {
    return value_of_word<StyleKind>(STYLE_WORDS, word);
}
constexpr std::optional<Fill> fill_from_word(std::string_view word) { return value_of_word<Fill>(FILL_WORDS, word); }

}  // namespace murkline
