/*
 * Converts between UTF-8 bytes and code points. Decoding and encoding never fail: each malformed
 * sequence or invalid scalar becomes U+FFFD, and utf8_length counts the bytes that append_utf8
 * writes.
 */
#include "stages/utf8.hpp"

namespace inkscan {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool valid_scalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

std::u32string utf8_to_code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            len = 1, cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2, cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3, cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4, cp = b0 & 0x07;
        } else {
            out.push_back(replacement);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text gives a single U+FFFD and ends decoding, so
        // the bytes left over are dropped.
        if (i + len > text.size()) {
            out.push_back(replacement);
            break;
        }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            // Only the bytes before a non-continuation byte are consumed, so that byte is read
            // again as a lead: E2 41 gives U+FFFD then 'A'.
            if ((b & 0xC0) != 0x80) {
                ok = false;
                len = k;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms and surrogates are malformed too.
        static constexpr char32_t min_of_length[] = {0, 0, 0x80, 0x800, 0x10000};
        // E0 80 80 decodes to 0, below 0x800, so it becomes U+FFFD; ED A0 80 decodes to the
        // surrogate 0xD800 and is rejected by valid_scalar.
        if (!ok || cp < min_of_length[len] || !valid_scalar(cp)) {
            out.push_back(replacement);
        } else {
            out.push_back(cp);
        }
        i += len;
    }
    return out;
}

std::size_t utf8_length(char32_t cp) {
    // Invalid values count three bytes, the length of the U+FFFD that append_utf8 writes in their
    // place.
    if (!valid_scalar(cp)) return 3;
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
}

void append_utf8(std::string& out, char32_t cp) {
    if (!valid_scalar(cp)) cp = replacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace inkscan
