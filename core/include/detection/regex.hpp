#pragma once
// The project's one wrapper over the regular-expression engine. Patterns are
// compiled in UTF and Unicode-property mode (\d, \w, \s are Unicode-aware),
// with `$` matching only at the very end of the text and a backtracking limit
// of 1,000,000 steps. Nothing else in the code calls the engine directly.
//
// A compiled Regex is immutable and cheap to copy (copies share the compiled
// code), and may be used from several threads at once.
//
// for_each_match() runs successive non-overlapping matches from the start of
// the text, each search resuming at the end of the previous match while
// look-behind still sees the text before the resume point; an empty match
// advances the resume point by one character. Any engine failure (the match
// limit, or text that is not valid UTF-8) ends the scan silently; matches
// reported before it stand. search() counts any failure as no match.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace murkline {

struct GroupSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const GroupSpan&) const = default;
};

// One entry per group (index 0 = the whole match); nullopt: the group took no
// part in the match.
using MatchGroups = std::vector<std::optional<GroupSpan>>;

class Regex {
public:
    static constexpr unsigned long kMatchLimit = 1'000'000;

    static Result<Regex> compile(std::string_view pattern);

    // Return false from the handler to stop the scan early.
    using MatchHandler = std::function<bool(const MatchGroups& groups)>;
    void for_each_match(std::string_view text, const MatchHandler& on_match) const;

    bool search(std::string_view text) const;

    // Number of capture groups, not counting the whole match.
    unsigned capture_count() const;

private:
    struct Impl;
    explicit Regex(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

}  // namespace murkline
