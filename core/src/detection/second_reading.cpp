#include "detection/second_reading.hpp"

#include <algorithm>
#include <atomic>

#include "detection/reading_checks.hpp"

namespace murkline {

namespace {

std::atomic<bool> g_enabled{true};

// One character that may be read as its runner-up.
struct Doubt {
    std::size_t at = 0;  // byte of the line's text
    char runner_up = 0;
    float gap = 0;
};

bool is_token_char(char c) { return c > ' ' && c < 0x7F; }

// Pairs of letters drawn alike: a capital drawn as its small letter, only
// larger, and the small l drawn as the capital I. The recogniser's runner-up
// among them may be meant as either.
constexpr std::string_view letters_drawn_alike = "cCoOsSvVwWxXzZlI";

// The letter drawn like `c`, or 0.
char drawn_alike(char c) {
    const std::size_t at = letters_drawn_alike.find(c);
    return at == std::string_view::npos ? 0 : letters_drawn_alike[at ^ 1];
}

// The doubtful characters of the line that a reading may change: one-byte
// printable characters whose runner-up is one too and scored within
// max_swap_gap. A space never comes or goes, so tokens stay as read.
std::vector<Doubt> doubts_of(const OcrLine& line) {
    std::vector<Doubt> doubts;
    for (const OcrAlternative& a : line.alternatives) {
        if (a.end != a.start + 1 || a.end > line.text.size() || a.text.size() != 1) continue;
        if (!is_token_char(line.text[a.start]) || !is_token_char(a.text[0])) continue;
        if (!(a.gap <= max_swap_gap)) continue;
        doubts.push_back(Doubt{a.start, a.text[0], a.gap});
        const char twin = drawn_alike(a.text[0]);
        if (twin != 0 && twin != line.text[a.start]) doubts.push_back(Doubt{a.start, twin, a.gap});
    }
    std::stable_sort(doubts.begin(), doubts.end(), [](const Doubt& a, const Doubt& b) { return a.at < b.at; });
    return doubts;
}

// The doubts of each token (a run of characters between white space), the
// closest max_doubts_per_token of each, for the first max_tokens_per_line
// tokens that have any.
std::vector<std::vector<Doubt>> doubts_by_token(const OcrLine& line) {
    std::vector<std::vector<Doubt>> tokens;
    std::size_t token_end = 0;
    for (const Doubt& d : doubts_of(line)) {
        if (tokens.empty() || d.at >= token_end) {
            if (tokens.size() == max_tokens_per_line) break;
            tokens.emplace_back();
            token_end = d.at;
            while (token_end < line.text.size() && is_token_char(line.text[token_end])) ++token_end;
        }
        tokens.back().push_back(d);
    }
    for (auto& doubts : tokens) {
        std::stable_sort(doubts.begin(), doubts.end(), [](const Doubt& a, const Doubt& b) { return a.gap < b.gap; });
        if (doubts.size() > max_doubts_per_token) doubts.resize(max_doubts_per_token);
    }
    return tokens;
}

// The sets of doubts one reading takes, as indices into a token's doubts:
// fewer first, then the smaller gap in all.
std::vector<std::vector<std::size_t>> readings_of(const std::vector<Doubt>& doubts) {
    std::vector<std::vector<std::size_t>> sets;
    const std::size_t n = doubts.size();
    for (std::size_t i = 0; i < n; ++i) sets.push_back({i});
    if (max_swaps_per_reading >= 2) {
        std::vector<std::vector<std::size_t>> pairs;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                if (doubts[i].at != doubts[j].at) pairs.push_back({i, j});
            }
        }
        const auto total = [&](const std::vector<std::size_t>& set) {
            float sum = 0;
            for (std::size_t i : set) sum += doubts[i].gap;
            return sum;
        };
        std::stable_sort(pairs.begin(), pairs.end(),
                         [&](const auto& a, const auto& b) { return total(a) < total(b); });
        sets.insert(sets.end(), pairs.begin(), pairs.end());
    }
    return sets;
}

bool overlaps_any(MatchSpan span, std::span<const MatchSpan> spans) {
    return std::any_of(spans.begin(), spans.end(),
                       [&](const MatchSpan& s) { return s.start < span.end && span.start < s.end; });
}

}  // namespace

void set_second_readings(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }
bool second_readings_enabled() { return g_enabled.load(std::memory_order_relaxed); }

namespace {

// The vouched findings of one detector, in `found`.
void vouched_findings(std::size_t index, const Detector& detector, const OcrLine& line,
                      const std::vector<std::vector<Doubt>>& tokens, std::span<const MatchSpan> primary,
                      std::vector<SecondReadingMatch>& found) {
    const KindChecks& checks = checks_of(detector.kind());
    if (!checks.any()) return;
    std::vector<MatchSpan> taken(primary.begin(), primary.end());
    for (const std::vector<Doubt>& doubts : tokens) {
        for (const std::vector<std::size_t>& set : readings_of(doubts)) {
            std::string reading = line.text;
            for (std::size_t i : set) reading[doubts[i].at] = doubts[i].runner_up;
            const bool may_vouch = std::all_of(set.begin(), set.end(), [&](std::size_t i) {
                return may_vouch_for(checks, reading, doubts[i].at, line.text[doubts[i].at]);
            });
            if (!may_vouch) continue;
            bool kept = false;
            for (const MatchSpan& span : detector.detect(reading)) {
                if (overlaps_any(span, taken)) continue;
                const bool vouched = std::all_of(set.begin(), set.end(), [&](std::size_t i) {
                    const std::size_t at = doubts[i].at;
                    return at >= span.start && at < span.end &&
                           vouches_for(checks, reading, span, at, line.text[at]);
                });
                if (!vouched) continue;
                taken.push_back(span);
                found.push_back(SecondReadingMatch{index, span, reading});
                kept = true;
            }
            if (kept) break;  // the token is read; its other readings would only compete
        }
    }
}

}  // namespace

std::vector<SecondReadingMatch> second_reading_matches(std::span<const Detector* const> detectors,
                                                       const OcrLine& line,
                                                       std::span<const std::vector<MatchSpan>> primary) {
    std::vector<SecondReadingMatch> found;
    if (!second_readings_enabled() || line.alternatives.empty() || primary.size() != detectors.size()) return found;
    const auto tokens = doubts_by_token(line);
    if (tokens.empty()) return found;
    for (std::size_t d = 0; d < detectors.size(); ++d) vouched_findings(d, *detectors[d], line, tokens, primary[d], found);
    // Findings of the other detectors on a vouched reading that hold the vouched finding whole.
    const std::size_t vouched = found.size();
    for (std::size_t v = 0; v < vouched; ++v) {
        for (std::size_t d = 0; d < detectors.size(); ++d) {
            if (d == found[v].detector) continue;
            const MatchSpan inner = found[v].span;
            for (const MatchSpan& span : detectors[d]->detect(found[v].reading)) {
                if (span.start > inner.start || inner.end > span.end || overlaps_any(span, primary[d])) continue;
                const bool known = std::any_of(found.begin(), found.end(), [&](const SecondReadingMatch& m) {
                    return m.detector == d && m.span.start < span.end && span.start < m.span.end;
                });
                if (!known) found.push_back(SecondReadingMatch{d, span, found[v].reading});
            }
        }
    }
    return found;
}

}  // namespace murkline
