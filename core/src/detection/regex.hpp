#pragma once
// The project's one wrapper over the regular-expression engine (PCRE2, UTF and
// Unicode-property mode, backtracking limit of 1,000,000). Nothing else in the
// code calls the engine directly.
//
// compile() answers the engine's message on failure. for_each_match() runs
// successive non-overlapping matches from the start of the text, look-behind
// seeing the text before the resume point; a match-limit failure ends the scan
// silently. search() counts a failure as no match.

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
};

class Regex {
public:
    static Result<Regex> compile(std::string_view pattern);

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

    // Calls `on_match` with one entry per group (index 0 = the whole match,
    // nullopt = the group took no part) for every successive match.
    // Return false from `on_match` to stop early.
    using MatchHandler = std::function<bool(const std::vector<std::optional<GroupSpan>>& groups)>;
    void for_each_match(std::string_view text, const MatchHandler& on_match) const;

    bool search(std::string_view text) const;

private:
    struct Impl;
    explicit Regex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace murkline
