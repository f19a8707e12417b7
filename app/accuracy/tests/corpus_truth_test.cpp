// The committed corpora are sound: every screen loads and matches its image,
// every planted value has ink, lies in its line's text and is what the
// detectors and planner find on the exact text (and nothing else is), so
// every loss the benchmark reports lies in reading the screen.
#include <algorithm>
#include <cctype>
#include <set>

#include <gtest/gtest.h>

#include "commands/command_call.hpp"
#include "corpus.hpp"
#include "detection/registry.hpp"
#include "redaction/planner.hpp"
#include "scoring.hpp"
#include "state/app_state.hpp"

namespace murkline::accuracy {
namespace {

// Loads every scene file under `dir`; a scene that fails to load records a non-fatal failure and
// is skipped, so one bad file does not hide the checks on the rest.
std::vector<Scene> corpus(const std::filesystem::path& dir = default_corpus_dir()) {
    std::vector<Scene> scenes;
    for (const auto& file : scene_files(dir)) {
        auto scene = load_scene(file);
        EXPECT_TRUE(scene.ok()) << scene.error();
        if (scene) scenes.push_back(std::move(scene).value());
    }
    return scenes;
}

// The exact text of a truth line as an OCR line, its bytes spread evenly
// over the line's box.
OcrLine exact_line(const TruthLine& truth) {
    OcrLine line;
    line.text = truth.text;
    // Bytes, not code points, share the width, and `max` with 1 keeps an empty text from dividing
    // by zero. Example: a box 120 wide holding 12 bytes gives step 10, so byte 3 gets the box
    // starting at x + 30.
    const double step = truth.box.w / static_cast<double>(std::max<std::size_t>(1, truth.text.size()));
    for (std::size_t i = 0; i < truth.text.size(); ++i) {
        line.byte_boxes.push_back(BoxF{truth.box.x + step * static_cast<double>(i), truth.box.y, step, truth.box.h});
    }
    line.x = truth.box.x;
    line.y = truth.box.y;
    line.w = truth.box.w;
    line.h = truth.box.h;
    return line;
}

// Counts over the default corpus: the distinct kinds, whether any screen is at least 3840 x 2160,
// whether any is tall, and the total values and look-alikes.
TEST(Corpus, HasTheScreensTheBenchmarkNeeds) {
    const std::vector<Scene> scenes = corpus();
    ASSERT_GE(scenes.size(), 12u);
    std::set<std::string> kinds;
    bool uhd = false, tall = false;
    std::size_t values = 0, lookalikes = 0;
    for (const Scene& scene : scenes) {
        for (const TruthValue& v : scene.values) kinds.insert(v.kind);
        uhd = uhd || (scene.width >= 3840 && scene.height >= 2160);
        // Tall means at least twice as high as wide, e.g. 1000 x 2000.
        tall = tall || scene.height >= 2 * scene.width;
        values += scene.values.size();
        lookalikes += scene.lookalikes.size();
    }
    EXPECT_EQ(kinds.size(), 27u) << "every detector kind is planted";
    EXPECT_TRUE(uhd) << "a 3840 x 2160 screen";
    EXPECT_TRUE(tall) << "a tall scrolled capture";
    EXPECT_GE(values, 400u);
    EXPECT_GE(lookalikes, 50u);
}

}  // namespace

// Test names and failures show a corpus by its name.
void PrintTo(const CommittedCorpus& corpus, std::ostream* out) { *out << corpus.name; }

namespace {

class CommittedCorpora : public ::testing::TestWithParam<CommittedCorpus> {};

// Each character that is not a letter or digit becomes an underscore, so a parameter name is built
// only from letters, digits and underscores, e.g. "apps-heldout" becomes "apps_heldout". The cast
// to unsigned char keeps `isalnum` defined for bytes above 127.
std::string corpus_name(const ::testing::TestParamInfo<CommittedCorpus>& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// A corpus of application windows plants every kind, on every toolkit, in
// copies recompressed, downscaled and drawn at twice the scale.
TEST(AppsCorpus, HasTheScreensTheBenchmarkNeeds) {
    // Both apps corpora need at least 10 scenes and one scene for each name part below; only
    // "apps" itself must plant all 27 kinds.
    for (const char* name : {"apps", "apps-heldout"}) {
        const std::vector<Scene> scenes = corpus(committed_corpus(name)->dir);
        ASSERT_GE(scenes.size(), 10u) << name;
        std::set<std::string> kinds;
        for (const Scene& scene : scenes) {
            for (const TruthValue& v : scene.values) kinds.insert(v.kind);
        }
        // True when the name of any scene contains `part` as a substring.
        const auto has = [&](const char* part) {
            return std::any_of(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.name.find(part) != std::string::npos; });
        };
        if (std::string(name) == "apps") {
            EXPECT_EQ(kinds.size(), 27u) << "every detector kind is planted";
        }
        for (const char* part : {"-jpeg", "-scale", "-hidpi", "-session", "-editor", "-table"}) EXPECT_TRUE(has(part)) << name << ": " << part;
    }
}

// The image is opened through the `open_image` command so it is decoded the way the app decodes
// it, then copied out while the session lock is held; the lock is released at the end of the
// block, before the checks.
TEST_P(CommittedCorpora, ImagesMatchTheirGroundTruth) {
    app::AppState state;
    const std::vector<Scene> scenes = corpus(GetParam().dir);
    ASSERT_FALSE(scenes.empty()) << GetParam().dir;
    for (const Scene& scene : scenes) {
        auto answer = app::call_command("open_image", app::Json{{"path", scene.image_path.string()}}, &state);
        ASSERT_TRUE(answer && answer->ok) << scene.name << ": " << (answer ? answer->json : "");
        RgbPixmap image;
        {
            auto session = state.session.lock();
            ASSERT_TRUE(session->image.has_value());
            image = *session->image;
        }
        ASSERT_EQ(image.width, scene.width) << scene.name;
        ASSERT_EQ(image.height, scene.height) << scene.name;
        for (const TruthValue& value : scene.values) {
            std::size_t ink = 0;
            // With the same image as original and burned, only the ink count matters; nothing is
            // changed.
            for (const TruthBox& box : value.boxes) ink += ink_in_box(image, image, box).ink;
            EXPECT_GT(ink, 0u) << scene.name << ": " << value.text;
            // Each box's text (a line of a key block, or the whole value) is in its line.
            std::size_t from = 0;
            for (std::size_t i = 0; i < value.lines.size(); ++i) {
                const std::size_t end = value.text.find('\n', from);
                const std::string part = value.text.substr(from, end == std::string::npos ? std::string::npos : end - from);
                EXPECT_NE(scene.lines[value.lines[i]].text.find(part), std::string::npos) << scene.name << ": " << part;
                from = end == std::string::npos ? value.text.size() : end + 1;
            }
        }
        for (const TruthLookalike& look : scene.lookalikes) {
            // Only the first box of each look-alike is checked for ink.
            EXPECT_GT(ink_in_box(image, image, look.boxes[0]).ink, 0u) << scene.name << ": " << look.text;
        }
    }
}

// The truth text itself stands in for OCR, run through the planner with the "public-blog" profile,
// so any miss or extra finding comes from the corpus or the detectors, not from reading.
TEST_P(CommittedCorpora, DetectorsOnTheExactTextFindEveryValueAndNothingElse) {
    const Profile all_kinds = profile_by_id("public-blog");
    for (const Scene& scene : corpus(GetParam().dir)) {
        std::vector<OcrLine> lines;
        for (const TruthLine& truth : scene.lines) lines.push_back(exact_line(truth));
        const RedactionPlanner planner{build_registry({}, false), 3.0};
        SessionMapping mapping;
        const std::vector<Redaction> found = plan_redactions(planner, lines, all_kinds, mapping);

        // A finding lies on the line whose box holds its centre.
        const auto line_of = [&](const Redaction& r) {
            for (std::size_t i = 0; i < scene.lines.size(); ++i) {
                const TruthBox& b = scene.lines[i].box;
                const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
                // The centre may lie up to 3 pixels left or right of the line's box but must lie
                // within it vertically. Example: a finding at x 100, w 20 has centre 110, which a
                // box at x 0, w 108 accepts (110 <= 111). When no line holds it, the result is
                // `scene.lines.size()`, which matches no value's line index.
                if (cx >= b.x - 3 && cx <= b.x + b.w + 3 && cy >= b.y && cy <= b.y + b.h) return i;
            }
            return scene.lines.size();
        };
        for (const TruthValue& value : scene.values) {
            // A value counts as found only when one finding agrees on kind name, exact text and
            // line.
            const bool hit = std::any_of(found.begin(), found.end(), [&](const Redaction& r) {
                return r.kind && kind_name(*r.kind) == value.kind && r.value == value.text &&
                       std::find(value.lines.begin(), value.lines.end(), line_of(r)) != value.lines.end();
            });
            EXPECT_TRUE(hit) << scene.name << ": " << value.kind << " " << value.text;
        }
        for (const Redaction& r : found) {
            const std::size_t line = line_of(r);
            // Every finding must lie on a line of some planted value and its text must be part of
            // that value's text; a finding with no value text becomes "", which `find` locates in
            // any string, so it passes on a value's line.
            const bool planted = std::any_of(scene.values.begin(), scene.values.end(), [&](const TruthValue& v) {
                return std::find(v.lines.begin(), v.lines.end(), line) != v.lines.end() &&
                       v.text.find(r.value.value_or("")) != std::string::npos;
            });
            EXPECT_TRUE(planted) << scene.name << ": unplanted " << (r.kind ? kind_name(*r.kind) : "?") << " "
                                 << r.value.value_or("") << " on line \""
                                 << (line < scene.lines.size() ? scene.lines[line].text : "?") << "\"";
        }
    }
}

// One instance for each corpus that `committed_corpora()` returns.
INSTANTIATE_TEST_SUITE_P(Committed, CommittedCorpora, ::testing::ValuesIn(committed_corpora()), corpus_name);

}  // namespace
}  // namespace murkline::accuracy
