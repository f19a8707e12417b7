#pragma once
// CTC decoding of one line's per-step class scores (log-probabilities, class
// 0 the blank) into the classes read and the time steps they were read at.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "stages/recognition/line_records.hpp"

namespace inkscan {

// The scores of one line inside a model output: step t, class c at
// data[t * step_stride + c].
struct ScoreView {
    const float* data = nullptr;
    std::size_t steps = 0;
    std::size_t classes = 0;
    std::size_t step_stride = 0;

    const float* step(std::size_t t) const { return data + t * step_stride; }
};

// The class that stands for `ch` in `alphabet`: its place there plus one
// (class 0 is the blank), the first where it appears twice; nothing when
// the alphabet lacks it.
inline std::optional<std::uint32_t> class_of(char32_t ch, std::u32string_view alphabet) {
    const auto at = alphabet.find(ch);
    if (at == std::u32string_view::npos) return std::nullopt;
    return static_cast<std::uint32_t>(at + 1);
}

// The character class `cls` stands for; nothing for the blank or a class
// past the alphabet.
inline std::optional<char32_t> char_of_class(std::uint32_t cls, std::u32string_view alphabet) {
    if (cls == 0 || cls > alphabet.size()) return std::nullopt;
    return alphabet[cls - 1];
}

// The best score class `cls` reaches at the steps [first, last] of
// `scores`; minus infinity where they have none of those steps or no such
// class.
inline float best_class_score(const ScoreView& scores, std::size_t cls, std::size_t first, std::size_t last) {
    float best = -std::numeric_limits<float>::infinity();
    if (!scores.data || cls >= scores.classes) return best;
    for (std::size_t t = first; t <= last && t < scores.steps; ++t) best = std::max(best, scores.step(t)[cls]);
    return best;
}

// A run of time steps [first, last] whose best class is one and the same
// character (never the blank).
struct StepRun {
    std::uint32_t class_index = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool operator==(const StepRun&) const = default;
};

// Best class per step (ties go to the larger class index), the runs of equal
// classes other than the blank in time order.
std::vector<StepRun> ctc_greedy_runs(const ScoreView& scores);

// The greedy runs as steps: each run gives one step at its first time step,
// blanks give none.
std::vector<DecodedStep> ctc_greedy_decode(const ScoreView& scores);

// How far below the class read, in log-probability at the character's best
// time step, another character may score and still be noted as its
// runner-up. Beyond it the model's choice is plain and the alternative
// would only weigh down every line's record.
inline constexpr float max_runner_up_gap = 8.0f;

// Notes in every step the best scoring class of another character (never
// the blank, nor another class of the same character) at the time step,
// among those the step spans (up to the next step's), where the class read
// scores best; only when it scores within max_runner_up_gap of it.
void note_runner_ups(std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet);

// CTC prefix beam search keeping `beam_width` prefixes (at least 1); the
// steps of the most probable prefix, each at the time step where the prefix
// first gained that class.
std::vector<DecodedStep> ctc_beam_decode(const ScoreView& scores, std::uint32_t beam_width);

}  // namespace inkscan
