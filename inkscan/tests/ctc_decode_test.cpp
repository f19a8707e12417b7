#include "stages/recognition/ctc_decode.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace inkscan {
namespace {

// Log-probability rows from per-step probabilities.
std::vector<float> log_rows(const std::vector<std::vector<float>>& probs) {
    std::vector<float> out;
    for (const auto& row : probs) {
        for (float p : row) out.push_back(std::log(p));
    }
    return out;
}

ScoreView view_of(const std::vector<float>& data, std::size_t classes) {
    return ScoreView{data.data(), data.size() / classes, classes, classes};
}

// One row per step with `winner` at 0.9 and the rest sharing 0.1.
std::vector<float> peaked(const std::vector<std::uint32_t>& winners, std::size_t classes) {
    std::vector<std::vector<float>> probs;
    for (auto w : winners) {
        std::vector<float> row(classes, 0.1f / static_cast<float>(classes - 1));
        row[w] = 0.9f;
        probs.push_back(row);
    }
    return log_rows(probs);
}

TEST(CtcGreedy, CollapsesRunsAndDropsBlanks) {
    const auto scores = peaked({0, 3, 3, 0, 3, 5, 5}, 6);
    EXPECT_EQ(ctc_greedy_decode(view_of(scores, 6)),
              (std::vector<DecodedStep>{{3, 1}, {3, 4}, {5, 5}}));
    const auto blanks = peaked({0, 0, 0}, 6);
    EXPECT_TRUE(ctc_greedy_decode(view_of(blanks, 6)).empty());
}

TEST(CtcGreedy, RunsSpanTheStepsOfEachReading) {
    // The steps above read as runs: a run ends where another class or a blank begins.
    const auto scores = peaked({0, 3, 3, 0, 3, 5, 5, 5}, 6);
    EXPECT_EQ(ctc_greedy_runs(view_of(scores, 6)), (std::vector<StepRun>{{3, 1, 2}, {3, 4, 4}, {5, 5, 7}}));
    const auto blanks = peaked({0, 0}, 6);
    EXPECT_TRUE(ctc_greedy_runs(view_of(blanks, 6)).empty());
}

TEST(CtcGreedy, TiesGoToTheLargerClass) {
    const std::vector<float> scores{-1.0f, -0.5f, -2.0f, -0.5f,   // 1 and 3 tie: 3
                                    -0.1f, -3.0f, -3.0f, -0.1f};  // blank and 3 tie: 3 again, skipped
    EXPECT_EQ(ctc_greedy_decode(view_of(scores, 4)), (std::vector<DecodedStep>{{3, 0}}));
}

TEST(CtcGreedy, ReadsOneLineOutOfAnInterleavedOutput) {
    // Output [T=2, N=2, C=3]: line 1 reads class 2 then class 1.
    const std::vector<float> out{0, -5, -5, /* line 1 */ -5, -5, 0,  //
                                 0, -5, -5, /* line 1 */ -5, 0, -5};
    const ScoreView line1{out.data() + 3, 2, 3, 6};
    EXPECT_EQ(ctc_greedy_decode(line1), (std::vector<DecodedStep>{{2, 0}, {1, 1}}));
}

TEST(CtcBeam, AgreesWithGreedyOnConfidentSteps) {
    const auto scores = peaked({0, 3, 3, 0, 3, 5, 5, 0}, 6);
    for (std::uint32_t width : {1u, 4u, 16u}) {
        EXPECT_EQ(ctc_beam_decode(view_of(scores, 6), width), ctc_greedy_decode(view_of(scores, 6))) << width;
    }
}

TEST(CtcBeam, SumsPathsThatGreedyKeepsApart) {
    // Greedy reads blank, blank (""), but "1" collects 0.45*0.6 + 0.55*0.4 + 0.45*0.4 = 0.67;
    // its likeliest path reads the 1 at step 0.
    const auto scores = log_rows({{0.55f, 0.45f}, {0.6f, 0.4f}});
    EXPECT_TRUE(ctc_greedy_decode(view_of(scores, 2)).empty());
    EXPECT_EQ(ctc_beam_decode(view_of(scores, 2), 4), (std::vector<DecodedStep>{{1, 0}}));
}

TEST(CtcBeam, EmptyOutputGivesNoSteps) {
    const std::vector<float> none;
    EXPECT_TRUE(ctc_beam_decode(ScoreView{none.data(), 0, 4, 4}, 3).empty());
    EXPECT_TRUE(ctc_greedy_decode(ScoreView{none.data(), 0, 4, 4}).empty());
}

// Alphabet "aAbE" with E twice: classes 1 a, 2 A, 3 b, 4 E, 5 E.
constexpr std::u32string_view runner_up_alphabet = U"aAbE";

TEST(RunnerUps, TheNextCharacterAtTheReadingsBestStepWithinTheGap) {
    const std::size_t classes = 6;
    // Character 0 ('a') spans steps 0-2 and peaks at step 1, where 'A'
    // scores 2 below it; at step 0 'b' scores closer, but that is not the
    // peak. Character 1 ('b', step 3) has only a runner-up far below.
    // Character 2 (the first 'E', step 4) is rivalled only by the other E,
    // and 'a' further down.
    std::vector<float> scores(5 * classes, -30.0f);
    auto at = [&](std::size_t t, std::size_t c) -> float& { return scores[t * classes + c]; };
    at(0, 1) = -1.0f, at(0, 3) = -1.5f;
    at(1, 1) = -0.1f, at(1, 2) = -2.1f;
    at(2, 0) = -0.1f;
    at(3, 3) = -0.1f, at(3, 1) = -0.1f - 2 * max_runner_up_gap;
    at(4, 4) = -0.1f, at(4, 5) = -0.2f, at(4, 1) = -3.1f;
    std::vector<DecodedStep> steps{{1, 0}, {3, 3}, {4, 4}};
    note_runner_ups(steps, view_of(scores, classes), runner_up_alphabet);
    EXPECT_EQ(steps[0].runner_up_class, 2u);
    EXPECT_FLOAT_EQ(steps[0].runner_up_gap, 2.0f);
    EXPECT_EQ(steps[1].runner_up_class, 0u);
    EXPECT_EQ(steps[2].runner_up_class, 1u);
    EXPECT_FLOAT_EQ(steps[2].runner_up_gap, 3.0f);
}

TEST(RunnerUps, StepsOutsideTheScoresOrAlphabetGetNone) {
    const std::size_t classes = 6;
    std::vector<float> scores(2 * classes, -1.0f);
    std::vector<DecodedStep> steps{{1, 5, 3, 1.0f}, {9, 0, 3, 1.0f}};
    note_runner_ups(steps, view_of(scores, classes), runner_up_alphabet);
    EXPECT_EQ(steps[0].runner_up_class, 0u);
    EXPECT_EQ(steps[1].runner_up_class, 0u);
}

}  // namespace
}  // namespace inkscan
