// The accuracy floor: the whole corpus through the command layer with the real
// OCR models (skipped when they are not installed) must redact at least as
// well as the engine measured when the floor was last raised. Raise the
// figures below whenever `tools/accuracy` shows a lasting gain.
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

// Each a little below (or above) the figures measured on this corpus.
constexpr Floor kFloors[] = {
    {"pentest-report", 0.975, 0.0115, 1},  // measured 98.8 %, 0.84 %, 0
    {"client-demo", 0.98, 0.01, 1},         // measured 99.2 %, 0.69 %, 0
};
constexpr double kMaxCharErrorRate = 0.03;  // measured 1.7 %

TEST(AccuracyFloor, CorpusRedactsAtLeastAsWellAsMeasured) {
#ifdef MURKLINE_SANITIZED_BUILD
    GTEST_SKIP() << "the whole corpus takes too long under the sanitizers; the release build runs it";
#endif
    app::AppState state;
    if (!app::ocr_ready(state)) {
        GTEST_SKIP() << "OCR models not installed in " << app::models_dir(state) << " (run tools/build-models)";
    }
    std::vector<std::string> profiles;
    for (const Floor& f : kFloors) profiles.push_back(f.profile);

    std::vector<Summary> totals(std::size(kFloors));
    CharErrors chars;
    const auto files = scene_files(default_corpus_dir());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        auto scene = load_scene(file);
        ASSERT_TRUE(scene.ok()) << scene.error();
        auto run = run_scene(state, *scene, profiles);
        ASSERT_TRUE(run.ok()) << run.error();
        const CharErrors errors = character_errors(scene->lines, run->ocr);
        chars.edits += errors.edits;
        chars.truth_chars += errors.truth_chars;
        for (std::size_t i = 0; i < std::size(kFloors); ++i) {
            totals[i].add(*scene, score_burn(*scene, run->original, run->burns[i].burned, profile_by_id(kFloors[i].profile)));
        }
    }
    for (std::size_t i = 0; i < std::size(kFloors); ++i) {
        const Summary& s = totals[i];
        const char* profile = kFloors[i].profile;
        EXPECT_GE(s.recall(), kFloors[i].recall) << profile << ": " << s.covered << " of " << s.expected << " values covered";
        EXPECT_LE(s.over_redaction(), kFloors[i].over_redaction) << profile;
        EXPECT_LE(s.lookalikes_touched, kFloors[i].lookalikes) << profile << ": look-alikes touched";
    }
    Summary text;
    text.add(chars);
    EXPECT_LE(text.char_error_rate(), kMaxCharErrorRate) << chars.edits << " errors in " << chars.truth_chars << " characters";
}

}  // namespace
}  // namespace murkline::accuracy
