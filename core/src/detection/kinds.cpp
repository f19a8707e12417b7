/*
 * Maps detector kinds and severities to and from their text names; an unknown name or word gives
 * no value.
 */
#include "detection/kinds.hpp"

namespace murkline {

std::optional<DetectorKind> kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < KIND_NAMES.size(); ++i) {
        // The index in KIND_NAMES is taken as the enumerator's value.
        if (KIND_NAMES[i] == name) return static_cast<DetectorKind>(i);
    }
    return std::nullopt;
}

std::optional<Severity> severity_from_word(std::string_view word) {
    if (word == "contextual") return Severity::Contextual;
    if (word == "identifier") return Severity::Identifier;
    if (word == "secret") return Severity::Secret;
    return std::nullopt;
}

std::string_view severity_word(Severity severity) {
    switch (severity) {
        case Severity::Contextual: return "contextual";
        case Severity::Identifier: return "identifier";
        case Severity::Secret: return "secret";
    }
    // Reached only for a value outside the three enumerators.
    return "contextual";
}

}  // namespace murkline
