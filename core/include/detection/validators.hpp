#pragma once
// The validators that gate detector matches, and the IPv4 parser used by the
// planner's address-range rules. All are pure and never fail.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "detection/built_once.hpp"

namespace murkline {

// The 104 lower-case file-name extensions that a host name's last label must
// not be.
extern const BuiltOnce<std::unordered_set<std::string_view>> FILE_EXTENSIONS;

struct Ipv6GroupCount {
    bool ok = false;
    unsigned count = 0;
};

bool is_valid_ipv4(std::string_view text);
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
Ipv6GroupCount count_ipv6_groups(std::string_view part);
bool is_valid_ipv6(std::string_view text);
bool is_valid_iban(std::string_view text);
bool luhn_valid(std::string_view text);
bool is_plausible_hostname(std::string_view text);
bool is_real_mac_user(std::string_view text);
bool is_real_windows_user(std::string_view text);

// For a card-number match that fails the Luhn check because more digits follow
// the number (an expiry date, a trailing group): the length in bytes of the
// longest prefix that ends just before one of the text's space or hyphen
// separators, holds at least 13 digits and passes `luhn_valid`; 0 when none.
std::size_t luhn_valid_prefix_length(std::string_view text);

}  // namespace murkline
