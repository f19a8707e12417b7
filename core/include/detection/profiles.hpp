#pragma once
// The three built-in profiles.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/redaction_style.hpp"
#include "detection/kinds.hpp"

namespace murkline {

struct Profile {
    std::string id;
    std::string name;
    std::set<std::string> detectors;  // Detector::name values
    StyleKind style = StyleKind::Solid;
    Fill fill = Fill::Black;
    bool redact_private_ipv4 = true;
    bool suggest_chrome_scrub = false;
};

std::set<std::string> detector_names_in_severity(Severity severity);
Profile default_profile();
std::vector<Profile> builtin_profiles();
// Exact, case-sensitive id lookup; an unknown id gives the default profile.
Profile profile_by_id(std::string_view id);

}  // namespace murkline
