// The accuracy floor: each committed corpus that is not held out runs through
// the command layer with the real OCR models (skipped when they are not
// installed) and must redact at least as well as the engine measured when its
// floor was last raised. Raise the figures below whenever `tools/accuracy`
// shows a lasting gain. The held-out split has no floor: it is measured, never
// tuned on.
#include <gtest/gtest.h>

#include "commands/model_location.hpp"
#include "corpus.hpp"
#include "run_scene.hpp"
#include "scoring.hpp"

namespace murkline::accuracy {
namespace {

struct Floor {
    const char* profile;
    double recall;              // at least
    double over_redaction;      // at most
    std::size_t lookalikes;     // touched, at most
};

struct CorpusFloor {
    const char* corpus;
    Floor profiles[2];
    double max_char_error_rate;
};

// Failures name the corpus, not the bytes of its floor.
void PrintTo(const CorpusFloor& floor, std::ostream* out) { *out << floor.corpus; }

// Each a little below (or above) the figures measured on that corpus.
constexpr CorpusFloor kFloors[] = {
    {"html",
     {{"pentest-report", 0.975, 0.0115, 1},   // measured 98.8 %, 0.84 %, 0
      {"client-demo", 0.98, 0.01, 1}},        // measured 99.2 %, 0.69 %, 0
     0.03},                                   // measured 1.7 %
    {"apps",
     {{"pentest-report", 0.88, 0.011, 2},    // measured 89.4 %, 0.84 %, 1
      {"client-demo", 0.86, 0.008, 2}},      // measured 87.2 %, 0.55 %, 1
     0.16},                                  // measured 14.6 %
};

class AccuracyFloor : public ::testing::TestWithParam<CorpusFloor> {};

TEST_P(AccuracyFloor, CorpusRedactsAtLeastAsWellAsMeasured) {
#ifdef MURKLINE_SANITIZED_BUILD
    GTEST_SKIP() << "the whole corpus takes too long under the sanitizers; the release build runs it";
#endif
    app::AppState state;
    if (!app::ocr_ready(state)) {
        GTEST_SKIP() << "OCR models not installed in " << app::models_dir(state) << " (run tools/build-models)";
    }
    const CorpusFloor& floor = GetParam();
    const CommittedCorpus* corpus = committed_corpus(floor.corpus);
    ASSERT_NE(corpus, nullptr) << floor.corpus;
    ASSERT_FALSE(corpus->held_out) << "a held-out corpus gets no floor";
    std::vector<std::string> profiles;
    for (const Floor& f : floor.profiles) profiles.push_back(f.profile);

    std::vector<Summary> totals(std::size(floor.profiles));
    CharErrors chars;
    const auto files = scene_files(corpus->dir);
    ASSERT_FALSE(files.empty()) << corpus->dir;
    for (const auto& file : files) {
        auto scene = load_scene(file);
        ASSERT_TRUE(scene.ok()) << scene.error();
        auto run = run_scene(state, *scene, profiles);
        ASSERT_TRUE(run.ok()) << run.error();
        const CharErrors errors = character_errors(scene->lines, run->ocr);
        chars.edits += errors.edits;
        chars.truth_chars += errors.truth_chars;
        for (std::size_t i = 0; i < std::size(floor.profiles); ++i) {
            totals[i].add(*scene, score_burn(*scene, run->original, run->burns[i].burned,
                                             profile_by_id(floor.profiles[i].profile)));
        }
    }
    for (std::size_t i = 0; i < std::size(floor.profiles); ++i) {
        const Summary& s = totals[i];
        const Floor& f = floor.profiles[i];
        EXPECT_GE(s.recall(), f.recall) << f.profile << ": " << s.covered << " of " << s.expected << " values covered";
        EXPECT_LE(s.over_redaction(), f.over_redaction) << f.profile;
        EXPECT_LE(s.lookalikes_touched, f.lookalikes) << f.profile << ": look-alikes touched";
    }
    Summary text;
    text.add(chars);
    EXPECT_LE(text.char_error_rate(), floor.max_char_error_rate)
        << chars.edits << " errors in " << chars.truth_chars << " characters";
}

std::string floor_name(const ::testing::TestParamInfo<CorpusFloor>& info) { return info.param.corpus; }

INSTANTIATE_TEST_SUITE_P(Committed, AccuracyFloor, ::testing::ValuesIn(kFloors), floor_name);

}  // namespace
}  // namespace murkline::accuracy
