/*
 * Decodes CTC scores, which are log-probabilities per time step with class 0 as the blank.
 * ctc_greedy_runs takes the best class at each step and merges equal neighbours into runs,
 * dropping blanks. ctc_greedy_decode keeps each run's first step. ctc_beam_decode instead searches
 * over prefixes, merging paths that spell the same class sequence and keeping the time steps of
 * each prefix's most probable path. note_runner_ups then runs over the steps from either decoder
 * and the same ScoreView, adding a close rival character to each step.
 */
#include "stages/recognition/ctc_decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace inkscan {

namespace {

constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

// The beam search keeps at most this many prefixes, whatever is asked: its
// work grows with the square of the width.
constexpr std::uint32_t max_beam_width = 256;

// Gives log(e^a + e^b), factoring out the larger term so exp never overflows; for example,
// log_add(0, 0) is log 2, about 0.693. Minus infinity stands for probability zero.
float log_add(float a, float b) {
    if (a == minus_infinity) return b;
    if (b == minus_infinity) return a;
    const float hi = std::max(a, b);
    return hi + std::log1p(std::exp(std::min(a, b) - hi));
}

// The two endings are kept apart because a repeated class starts a new character only after a
// blank.
struct Prefix {
    std::vector<DecodedStep> steps;
    float blank = minus_infinity;      // log-probability of the prefix ending in a blank
    float non_blank = minus_infinity;  // ... ending in its last class
    float best_path = minus_infinity;  // the most probable single path into it this step
    float total() const { return log_add(blank, non_blank); }
};

using Key = std::vector<std::uint32_t>;

// Prefixes are identified by their class sequence alone; their time steps play no part in merging.
Key key_of(const std::vector<DecodedStep>& steps) {
    Key key;
    key.reserve(steps.size());
    for (const auto& s : steps) key.push_back(s.class_index);
    return key;
}

}  // namespace

std::vector<StepRun> ctc_greedy_runs(const ScoreView& scores) {
    std::vector<StepRun> runs;
    // With no classes there is no row to scan, so there are no runs.
    if (scores.classes == 0) return runs;
    std::uint32_t previous = 0;
    for (std::size_t t = 0; t < scores.steps; ++t) {
        const float* row = scores.step(t);
        std::size_t best = 0;
        // The >= comparison makes a later class win a tie.
        for (std::size_t c = 1; c < scores.classes; ++c) {
            if (row[c] >= row[best]) best = c;
        }
        const auto cls = static_cast<std::uint32_t>(best);
        const auto step = static_cast<std::uint32_t>(t);
        // For example, best classes 0,3,3,0,3 give the runs {3,1,2} and {3,4,4}: the blank between
        // them splits the repeated 3.
        if (cls == previous) {
            if (cls != 0) runs.back().last = step;
            continue;
        }
        previous = cls;
        if (cls != 0) runs.push_back(StepRun{cls, step, step});
    }
    return runs;
}

std::vector<DecodedStep> ctc_greedy_decode(const ScoreView& scores) {
    const auto runs = ctc_greedy_runs(scores);
    std::vector<DecodedStep> steps;
    steps.reserve(runs.size());
    for (const auto& run : runs) steps.push_back(DecodedStep{run.class_index, run.first});
    return steps;
}

void note_runner_ups(std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet) {
    // Only classes that both the scores and the alphabet cover are compared.
    const std::size_t classes = std::min(scores.classes, alphabet.size() + 1);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        DecodedStep& step = steps[k];
        step.runner_up_class = 0;
        step.runner_up_gap = 0;
        const std::uint32_t read = step.class_index;
        // A step whose class has no character, or whose time step lies past the scores, keeps no
        // runner-up.
        if (read < 1 || read >= classes || step.position >= scores.steps) continue;
        const std::size_t begin = step.position;
        const std::size_t next = k + 1 < steps.size() ? std::size_t{steps[k + 1].position} : scores.steps;
        // The span runs from the step's own time step to just before the next step's, and is at
        // least one step long; for example, positions 5 and 9 give steps 5 to 8.
        const std::size_t end = std::clamp(next, begin + 1, scores.steps);
        std::size_t peak = begin;
        for (std::size_t t = begin + 1; t < end; ++t) {
            if (scores.step(t)[read] > scores.step(peak)[read]) peak = t;
        }
        const float* row = scores.step(peak);
        const char32_t read_char = alphabet[read - 1];
        std::uint32_t best = 0;
        for (std::size_t c = 1; c < classes; ++c) {
            // Skips every class of the character read, since the alphabet may hold it more than
            // once, and skips non-finite scores.
            if (alphabet[c - 1] == read_char || !std::isfinite(row[c])) continue;
            if (best == 0 || row[c] > row[best]) best = static_cast<std::uint32_t>(c);
        }
        // Written as a negated <= so that a NaN gap is also rejected.
        if (best == 0 || !(row[read] - row[best] <= max_runner_up_gap)) continue;
        step.runner_up_class = best;
        step.runner_up_gap = row[read] - row[best];
    }
}

std::vector<DecodedStep> ctc_beam_decode(const ScoreView& scores, std::uint32_t beam_width) {
    // Clamped before anything else; for example, 0 becomes 1 and 1000 becomes 256.
    const std::size_t width = std::clamp<std::uint32_t>(beam_width, 1, max_beam_width);
    if (scores.classes == 0) return {};

    std::vector<Prefix> beams(1);
    // Log 0 is probability 1, so the search starts from the empty prefix alone.
    beams[0].blank = 0.0f;  // the empty prefix, probability 1
    for (std::size_t t = 0; t < scores.steps; ++t) {
        const float* row = scores.step(t);
        // Keying on the class sequence merges every path that spells the same prefix, and the
        // ordered map makes the iteration order deterministic.
        std::map<Key, Prefix> next;
        // Adds one path's probability to a prefix; the prefix keeps the time
        // steps of its most probable path.
        auto add = [&](const std::vector<DecodedStep>& steps, float Prefix::*ending, float p,
                       const DecodedStep* grown) {
            Key key = key_of(steps);
            if (grown) key.push_back(grown->class_index);
            // A new entry starts at minus infinity in both endings, so log_add leaves exactly p.
            auto [it, inserted] = next.try_emplace(std::move(key));
            Prefix& prefix = it->second;
            prefix.*ending = log_add(prefix.*ending, p);
            // The strict > keeps the first of several equally likely paths.
            if (inserted || p > prefix.best_path) {
                prefix.best_path = p;
                prefix.steps = steps;
                if (grown) prefix.steps.push_back(*grown);
            }
        };
        for (const auto& beam : beams) {
            const float total = beam.total();
            // The prefix stays as it is: a blank, or its last class repeated.
            add(beam.steps, &Prefix::blank, total + row[0], nullptr);
            if (!beam.steps.empty()) {
                const auto last = beam.steps.back().class_index;
                // Repeating the last class without a blank between keeps the prefix as it is, and
                // only paths ending in that class do so.
                add(beam.steps, &Prefix::non_blank, beam.non_blank + row[last], nullptr);
            }
            // The prefix grows by one class; after the same class only a path
            // ending in a blank starts a new character.
            for (std::size_t c = 1; c < scores.classes; ++c) {
                const float p = row[c];
                if (p == minus_infinity || std::isnan(p)) continue;
                const DecodedStep step{static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(t)};
                const bool repeat = !beam.steps.empty() && beam.steps.back().class_index == step.class_index;
                // For example, a prefix "a" reading "a" again grows to "aa" only from its
                // blank-ending probability.
                const float from = repeat ? beam.blank : total;
                if (from == minus_infinity) continue;
                add(beam.steps, &Prefix::non_blank, from + p, &step);
            }
        }
        std::vector<Prefix> candidates;
        candidates.reserve(next.size());
        for (auto& [key, prefix] : next) candidates.push_back(std::move(prefix));
        // A stable sort, so prefixes with equal totals keep the map's key order.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Prefix& a, const Prefix& b) { return a.total() > b.total(); });
        if (candidates.size() > width) candidates.resize(width);
        beams = std::move(candidates);
    }
    // beams is never empty: with no time steps it still holds the start prefix, and otherwise each
    // step adds at least the blank extension.
    return beams.front().steps;
}

}  // namespace inkscan
