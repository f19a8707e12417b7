#pragma once
#include <string>
#include <string_view>

namespace murkline::app {

// Standard Base64 alphabet with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace murkline::app
