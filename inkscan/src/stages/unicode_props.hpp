#pragma once
// Unicode character properties the engine asks about.

namespace inkscan {

// The Unicode White_Space property.
bool is_white_space(char32_t cp);

}  // namespace inkscan
