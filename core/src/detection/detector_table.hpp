#pragma once
// The built-in detector table: 27 detectors, 34 patterns, in registry order.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "detection/detector.hpp"
#include "detection/kinds.hpp"

namespace murkline {

// The opening and closing marker lines of a PEM private-key block (any number
// of upper-case key-type words before PRIVATE KEY). The opening one is the
// privateKey detector's pattern.
inline constexpr std::string_view PRIVATE_KEY_BEGIN_PATTERN =
    "-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY-----";
inline constexpr std::string_view PRIVATE_KEY_END_PATTERN =
    "-----END (?:[A-Z0-9]+ )*PRIVATE KEY-----";

struct BuiltinPattern {
    DetectorKind kind;
    std::string_view pattern;
    unsigned group = 0;
    Validator validator = nullptr;
    PrefixFallback fallback = nullptr;
};

// The 34 patterns; consecutive entries of one kind form one detector, and the
// detectors stand in registry order.
std::span<const BuiltinPattern> builtin_patterns();

// Fresh detectors in registry order. The compiled patterns are built once per
// process and shared by every set of detectors made here.
std::vector<std::unique_ptr<Detector>> make_builtin_detectors();

}  // namespace murkline
