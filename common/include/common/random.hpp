#pragma once
// The operating system's random source. A failure of that source is a broken
// invariant: the program ends rather than hand out predictable names or ids.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace murkline {

void fill_random(std::span<std::uint8_t> out);

// `count` characters drawn uniformly from A-Z, a-z, 0-9.
std::string random_alphanumeric(std::size_t count);

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const Uuid&) const = default;

    static Uuid random_v4();
    // Parses the hyphenated 36-character form (either letter case); nothing else.
    static std::optional<Uuid> parse(std::string_view text);
    // Lower-case hyphenated form, e.g. "6f1c...-....".
    std::string to_string() const;
};

}  // namespace murkline
