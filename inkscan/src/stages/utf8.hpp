#pragma once
// UTF-8 to code points and back, for the engine's alphabet and its output.

#include <cstdint>
#include <string>
#include <string_view>

namespace inkscan {

// Decodes UTF-8; every malformed sequence gives U+FFFD.
std::u32string utf8_to_code_points(std::string_view text);

// Appends the UTF-8 encoding of `cp`; surrogates and values past U+10FFFF
// are written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// Bytes of the UTF-8 encoding of `cp` as append_utf8 writes it.
std::size_t utf8_length(char32_t cp);

}  // namespace inkscan
