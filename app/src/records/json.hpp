#pragma once
// The JSON reader and writer of the records exchanged with the page. Input is
// read into `Json`; answers are built as `OrderedJson` so that object keys
// keep the order the records give them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

// An absent optional value is written as null, a present one as its value.
template <class T>
struct nlohmann::adl_serializer<std::optional<T>> {
    template <class BasicJson>
    static void to_json(BasicJson& out, const std::optional<T>& value) {
        if (value) {
            out = *value;
        } else {
            out = nullptr;
        }
    }
};

namespace murkline::app {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Deepest nesting of arrays and objects accepted from outside. The records
// need four levels; the bound keeps hostile input from exhausting the stack
// of anything that walks the value recursively.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses one JSON text. Refuses invalid JSON (including invalid UTF-8 in a
// string) and nesting deeper than `max_depth`, with a message naming where.
murkline::Result<Json> parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Compact text: no whitespace, non-finite numbers as null, floats in a form
// that reads back to the same value; text that is not valid UTF-8 has the
// bad bytes replaced rather than failing.
std::string to_compact_text(const OrderedJson& value);
std::string to_compact_text(const Json& value);

// How the reader's messages name an unexpected value: `string "3"`,
// `floating point 3.5`, `integer -1`, `null`, `a sequence`, ...
std::string describe_json_value(const Json& value);

// "invalid type: {described value}, expected {expectation}"
std::string invalid_type_message(const Json& value, std::string_view expectation);

}  // namespace murkline::app
