#pragma once
// Unicode text helpers over UTF-8: the full (locale-independent) case
// mappings and trimming of the White_Space set. Bytes that are not valid UTF-8
// are mapped to U+FFFD by the case mappings and are never white space.

#include <string>
#include <string_view>

namespace murkline {

std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);

// The text without White_Space characters at either end (a view into `text`).
std::string_view trim_white_space(std::string_view text);

// Number of Unicode characters: the bytes that do not continue a UTF-8 sequence.
std::size_t count_characters(std::string_view text);

bool is_valid_utf8(std::string_view text);

}  // namespace murkline
