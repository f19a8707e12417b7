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

using Validator = bool (*)(std::string_view text);

struct DetectorPattern {
    Regex regex;
    unsigned group = 0;  // 0: the whole match; otherwise the capture group reported
    Validator validator = nullptr;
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

class RegexDetector final : public Detector {
public:
    RegexDetector(DetectorKind kind, Severity severity, std::vector<DetectorPattern> patterns);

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
