#pragma once
// CSV text of the session mapping.

#include <span>
#include <string>
#include <string_view>

#include "redaction/session_mapping.hpp"

namespace murkline {

// One field: quoted, with inner double quotes doubled, when it holds a comma,
// a double quote or a line feed; otherwise unchanged.
std::string csv_field(std::string_view text);

// The header "label,category,value" and one row per entry sorted by label in
// byte order; every line, the last included, ends with a line feed.
std::string session_csv_text(std::span<const MappingEntry> entries);

}  // namespace murkline
