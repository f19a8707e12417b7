/*
 * Answers the Unicode White_Space property through ICU and rejects values past U+10FFFF first.
 */
#include "stages/unicode_props.hpp"

#include <unicode/uchar.h>

namespace inkscan {

bool is_white_space(char32_t cp) {
    if (cp > 0x10FFFF) return false;
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE) != 0;
}

}  // namespace inkscan
