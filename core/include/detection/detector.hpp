#pragma once
// The detection interface and its one implementation, a list of patterns.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detection/kinds.hpp"
#include "detection/regex.hpp"

namespace murkline {

// Half-open byte span [start, end) on character boundaries of the searched text.
struct MatchSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const MatchSpan&) const = default;
};

// Accepts (true) or rejects (false) the reported text of a match.
using Validator = bool (*)(std::string_view text);

// Called with the text of a match that the validator rejected: the length of a
// shorter prefix of it to report instead, or 0 to drop the match.
using PrefixFallback = std::size_t (*)(std::string_view text);

struct DetectorPattern {
    Regex regex;
    unsigned group = 0;  // 0: the whole match; otherwise the capture group reported
    Validator validator = nullptr;
    PrefixFallback fallback = nullptr;
};

class Detector {
public:
    virtual ~Detector() = default;
    virtual std::string_view name() const = 0;
    virtual DetectorKind kind() const = 0;
    virtual Severity severity() const = 0;
    virtual std::vector<MatchSpan> detect(std::string_view text) const = 0;
    virtual bool is_sensitive() const = 0;
};

// A detector of one kind made of an ordered list of patterns. detect() runs
// every pattern over the text, keeps the validated spans, orders them by start
// (longer first on equal starts) and drops each span nested in an earlier one.
class RegexDetector final : public Detector {
public:
    RegexDetector(DetectorKind kind, Severity severity, std::vector<DetectorPattern> patterns);
    // One pattern reporting its whole match, without a validator.
    RegexDetector(DetectorKind kind, Severity severity, Regex pattern);

    std::string_view name() const override { return name_; }
    DetectorKind kind() const override { return kind_; }
    Severity severity() const override { return severity_; }
    std::vector<MatchSpan> detect(std::string_view text) const override;
    bool is_sensitive() const override { return severity_ != Severity::Contextual; }

private:
    std::string name_;
    std::vector<DetectorPattern> patterns_;
    Severity severity_;
    DetectorKind kind_;
};

// Compiles a built-in pattern; a pattern that does not compile ends the program
// with "invalid detector pattern {}: {}".
Regex compile_pattern(std::string_view pattern);

}  // namespace murkline
