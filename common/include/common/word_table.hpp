#pragma once
// Small enums numbered from 0 whose values are written as words: the word of
// a value is the table's entry at the value's number (a number past the
// table gives the first word), and a word names the value of the first entry
// it equals exactly (byte for byte).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace murkline {

template <class Enum, std::size_t N>
constexpr std::string_view word_of(const std::array<std::string_view, N>& words, Enum value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? words[index] : words[0];
}

template <class Enum, std::size_t N>
constexpr std::optional<Enum> value_of_word(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i] == word) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

}  // namespace murkline
