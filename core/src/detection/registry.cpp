/*
 * Builds a detector registry from the built-in detectors, taking over the caller's allowlist and
 * the private-IPv4 skip setting.
 */
#include "detection/registry.hpp"

#include "detection/detector_table.hpp"

namespace murkline {

DetectorRegistry build_registry(std::unordered_set<std::string> allowlist, bool skip_private_ipv4) {
    DetectorRegistry registry;
    registry.detectors = make_builtin_detectors();
    registry.allowlist = std::move(allowlist);
    registry.skip_private_ipv4 = skip_private_ipv4;
    return registry;
}

}  // namespace murkline
