#pragma once
// Helpers shared by the detection tests: one registry per process and the
// texts one detector reports in a line.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "detection/registry.hpp"

namespace murkline::testing {

inline const DetectorRegistry& shared_registry() {
    static const DetectorRegistry registry = build_registry({}, false);
    return registry;
}

inline const Detector& detector_of(DetectorKind kind) {
    for (const auto& detector : shared_registry().detectors) {
        if (detector->kind() == kind) return *detector;
    }
    throw std::logic_error("no detector of that kind");
}

inline std::vector<std::string> found_texts(DetectorKind kind, std::string_view text) {
    std::vector<std::string> out;
    for (const MatchSpan& span : detector_of(kind).detect(text)) {
        out.emplace_back(text.substr(span.start, span.end - span.start));
    }
    return out;
}

}  // namespace murkline::testing
