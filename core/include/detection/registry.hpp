#pragma once
// The run-time form of the detector table: the 27 built-in detectors in list
// order, with the per-request allowlist and private-range switch.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "detection/detector.hpp"

namespace murkline {

struct DetectorRegistry {
    std::vector<std::unique_ptr<Detector>> detectors;
    std::unordered_set<std::string> allowlist;  // already lower-cased by the caller
    bool skip_private_ipv4 = false;
};

DetectorRegistry build_registry(std::unordered_set<std::string> allowlist, bool skip_private_ipv4);

}  // namespace murkline
