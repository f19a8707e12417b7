#pragma once
// A region of the review as the commands and the page exchange it, both ways.

#include <optional>
#include <string>

#include "common/result.hpp"
#include "records/json.hpp"

namespace murkline::app {

// Words are kept as sent (STYLE_WORDS, FILL_WORDS); region conversion gives
// unknown words their defaults.
struct StyleDto {
    std::string kind;
    std::string fill;
    bool operator==(const StyleDto&) const = default;
};

struct RegionDto {
    std::string id;
    double x = 0, y = 0, w = 0, h = 0;
    StyleDto style;
    std::optional<std::string> label;
    std::optional<std::string> category;
    std::optional<std::string> category_display;
    std::optional<std::string> severity;
    std::optional<std::string> value;
    bool is_protected = false;
    bool operator==(const RegionDto&) const = default;
};

// The JSON library's mapping: every key written, in the record's order, an
// absent text as null.
void to_json(OrderedJson& out, const StyleDto& style);
void to_json(OrderedJson& out, const RegionDto& region);

// Reads the object form (keys in any order, unknown keys ignored, the five
// optional texts absent or null) or the array form (exactly the twelve fields
// in key order). The error is the reader's message, such as
// "missing field `is_protected`" or
// "invalid length 11, expected struct RegionDto with 12 elements".
murkline::Result<RegionDto> decode_region(const Json& value);
// An object with `kind` and `fill`, or an array of exactly two strings.
murkline::Result<StyleDto> decode_style(const Json& value);

}  // namespace murkline::app
