#pragma once
// Values that look sensitive and are not: the host names reserved for
// documentation and testing, and the text around an IPv4 match that marks it
// as a version number.

#include <string_view>
#include <unordered_set>

#include "detection/built_once.hpp"
#include "detection/regex.hpp"

namespace murkline {

// The reserved documentation domains, the loopback name and the testing and
// invalid-name top-level names, lower case, without a trailing dot.
extern const BuiltOnce<std::unordered_set<std::string_view>> ALLOWLISTED_HOSTS;

// Byte-for-byte and case-sensitive: callers pass the host lower-cased.
bool is_allowlisted_host(std::string_view host);

// Matches a text that ends with the word v or version (any case), optionally
// followed by white space, standing at the start or after a non-alphanumeric.
extern const BuiltOnce<Regex> VERSION_PREFIX_RE;
// Matches a text that begins with -rc, -beta or -alpha (any case).
extern const BuiltOnce<Regex> PRERELEASE_SUFFIX_RE;

}  // namespace murkline
