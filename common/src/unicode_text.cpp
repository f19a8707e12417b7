/*
 * Implements the UTF-8 text helpers on ICU. The case mappings round-trip through an ICU
 * UnicodeString under the root locale, while trimming and validation walk the raw bytes with ICU's
 * UTF-8 macros. A text longer than ICU's 32-bit length limit is cut by the conversion, left
 * untrimmed, and reported invalid.
 */
#include "common/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

namespace murkline {

namespace {

icu::UnicodeString from_utf8(std::string_view text) {
    // ICU lengths are 32-bit; longer texts are cut rather than overflowed.
    auto length = static_cast<int32_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
}

std::string to_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool fits_icu(std::string_view text) {
    return text.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    icu::UnicodeString s = from_utf8(text);
    // The root locale keeps the result independent of the process locale and applies no
    // language-specific rules such as the Turkish dotted and dotless i.
    s.toLower(icu::Locale::getRoot());
    return to_utf8(s);
}

std::string to_upper_full(std::string_view text) {
    icu::UnicodeString s = from_utf8(text);
    s.toUpper(icu::Locale::getRoot());
    return to_utf8(s);
}

std::string_view trim_white_space(std::string_view text) {
    if (!fits_icu(text)) return text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        // U8_NEXT sets c negative for an ill-formed sequence, and that stops the trim, so invalid
        // bytes stay in the result.
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        // U8_PREV steps back no further than begin, so the back scan never re-enters the part
        // already trimmed from the front.
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char byte : text) {
        // Counts every byte not of the form 10xxxxxx, so ASCII bytes and lead bytes each count
        // once; e.g. "é" (C3 A9) counts 1.
        if ((byte & 0xC0) != 0x80) ++count;
    }
    return count;
}

bool is_valid_utf8(std::string_view text) {
    if (!fits_icu(text)) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace murkline
