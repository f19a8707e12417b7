/*
 * Runs each of a detector's patterns over a text, trims or drops every raw match with its
 * pattern's validator and fallback, then sorts the spans and drops each one that lies within an
 * earlier kept span. The result is ordered by start.
 */
#include "detection/detector.hpp"

#include <algorithm>
#include <string>

#include "common/fatal_error.hpp"

namespace murkline {

Regex compile_pattern(std::string_view pattern) {
    Result<Regex> compiled = Regex::compile(pattern);
    if (!compiled) {
        // A built-in pattern that does not compile is a programming error.
        fatal_error("invalid detector pattern " + std::string(pattern) + ": " + compiled.error());
    }
    return std::move(compiled).value();
}

RegexDetector::RegexDetector(DetectorKind kind, Severity severity,
                             std::vector<DetectorPattern> patterns)
    : name_(kind_name(kind)), patterns_(std::move(patterns)), severity_(severity), kind_(kind) {}

// Wraps one regex as a single pattern that reports its whole match, with no validator or fallback.
RegexDetector::RegexDetector(DetectorKind kind, Severity severity, Regex pattern)
    : RegexDetector(kind, severity, [&] {
          std::vector<DetectorPattern> one;
          one.push_back(DetectorPattern{std::move(pattern), 0, nullptr, nullptr});
          return one;
      }()) {}

std::vector<MatchSpan> RegexDetector::detect(std::string_view text) const {
    if (text.empty()) return {};
    std::vector<MatchSpan> found;
    for (const DetectorPattern& pattern : patterns_) {
        pattern.regex.for_each_match(text, [&](const MatchGroups& groups) {
            // A group index past the match's groups, or a group that took no part in this match,
            // yields nothing; returning true keeps the scan going.
            if (pattern.group >= groups.size() || !groups[pattern.group]) return true;
            GroupSpan span = *groups[pattern.group];
            if (pattern.validator != nullptr) {
                std::string_view value = text.substr(span.start, span.end - span.start);
                if (!pattern.validator(value)) {
                    // On a failed check the fallback may give a shorter length from the span's
                    // start; a result of 0, a missing fallback, or a length not shorter than the
                    // value drops the match.
                    std::size_t shorter = pattern.fallback != nullptr ? pattern.fallback(value) : 0;
                    if (shorter == 0 || shorter >= value.size()) return true;
                    span.end = span.start + shorter;
                }
            }
            if (span.start < span.end) found.push_back(MatchSpan{span.start, span.end});
            return true;
        });
    }
    // Ties on start put the longer span first, so it is kept and shorter ones inside it are
    // dropped below.
    std::stable_sort(found.begin(), found.end(), [](const MatchSpan& a, const MatchSpan& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end > b.end;
    });
    // Every span kept so far starts at or before the current one, so the
    // current one lies inside a kept span exactly when it ends no later than
    // the furthest kept end.
    std::vector<MatchSpan> result;
    result.reserve(found.size());
    std::size_t furthest_end = 0;
    for (const MatchSpan& span : found) {
        // Example: [0,10), [2,5), [8,14) keeps [0,10), skips [2,5) since 5 <= 10, and keeps
        // [8,14), so overlapping spans survive and only contained ones go.
        if (!result.empty() && span.end <= furthest_end) continue;
        result.push_back(span);
        furthest_end = std::max(furthest_end, span.end);
    }
    return result;
}

}  // namespace murkline
