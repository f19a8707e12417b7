// murkline-accuracy: runs every screen of the accuracy corpora through the
// command layer with the real OCR models and prints, per corpus, per profile,
// per image and per detector kind: ink recall, over-redaction, look-alikes
// touched and the OCR's character error rate, then each corpus's totals.
//
//   murkline-accuracy [--corpus NAME]... [--profile ID]... [--only TEXT] [--misses] [--lines]
//                     [--save DIR] [--without RULE]... [CORPUS_DIR]...
//
// Without --corpus or CORPUS_DIR: every committed corpus ("html", "apps" and
// the held-out "apps-heldout"), each reported apart. Without --profile:
// "pentest-report", then "client-demo". --only keeps the
// screens whose name holds TEXT; --misses lists every value left (partly)
// visible and every look-alike touched; --lines prints every line the OCR
// read with its box; --save writes each burned screen to DIR as
// NAME.PROFILE.png; --without switches one of the engine's text rules off
// to measure what it earns.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "commands/model_location.hpp"
#include "redaction/atomic_write.hpp"
#include "redaction/image_encoding.hpp"
#include "corpus.hpp"
#include "rule_switches.hpp"
#include "run_scene.hpp"
#include "scoring.hpp"

namespace {

using namespace murkline;
using namespace murkline::accuracy;

// Filled by parse_options; profiles and corpora keep the order given on the command line, and
// without lists the text rules to switch off.
struct Options {
    std::vector<std::string> profiles;
    std::string only;
    bool misses = false;
    bool lines = false;
    std::filesystem::path save_dir;
    std::vector<CommittedCorpus> corpora;
    std::vector<inkscan::TextRule> without;
};

constexpr const char* kUsage =
    "usage: murkline-accuracy [--corpus NAME]... [--profile ID]... [--only TEXT] [--misses] [--lines] "
    "[--save DIR] [--without RULE]... [CORPUS_DIR]...\n";

// Walks the arguments once; a flag that needs a value but comes last falls through to the usage
// message. Repeated --corpus flags or paths accumulate, --only and --save keep their last value,
// and the defaults apply only when nothing was given.
bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--corpus" && i + 1 < argc) {
            const CommittedCorpus* corpus = committed_corpus(argv[++i]);
            if (!corpus) {
                std::cerr << "no corpus named " << argv[i] << "; the committed ones are:";
                for (const CommittedCorpus& c : committed_corpora()) std::cerr << " " << c.name;
                std::cerr << "\n";
                return false;
            }
            options.corpora.push_back(*corpus);
        } else if ((arg == "--profile" || arg == "--only") && i + 1 < argc) {
            (arg == "--profile" ? options.profiles.emplace_back() : options.only) = argv[++i];
        } else if (arg == "--save" && i + 1 < argc) {
            options.save_dir = argv[++i];
        } else if (arg == "--without" && i + 1 < argc) {
            const auto rule = inkscan::text_rule_named(argv[++i]);
            if (!rule) {
                std::cerr << "no text rule " << argv[i] << "; the rules are " << text_rule_list() << "\n";
                return false;
            }
            options.without.push_back(*rule);
        } else if (arg == "--misses") {
            options.misses = true;
        } else if (arg == "--lines") {
            options.lines = true;
        } else if (!arg.starts_with("-")) {
            // Any other bare argument is a corpus directory, named by its own path and never held
            // out.
            options.corpora.push_back(CommittedCorpus{arg, arg, false});
        } else {
            std::cerr << kUsage;
            return false;
        }
    }
    if (options.profiles.empty()) options.profiles = {"pentest-report", "client-demo"};
    if (options.corpora.empty()) options.corpora = committed_corpora();
    return true;
}

// Reads the VmHWM line of /proc/self/status, which Linux gives in kB; "VmHWM:  204800 kB" parses
// as 204800 and gives 200 MiB. Without the file or the line it reports 0.
double peak_memory_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

double percent(double share) { return 100.0 * share; }

struct ImageRow {
    std::string name;
    Summary summary;
    double seconds = 0;
};

// One row per image, then an "all" row with the totals and the sum of the rows' seconds; each
// row's seconds is the scene's first analyze, so every profile shows the same time for an image.
void print_images(const std::vector<ImageRow>& rows, const Summary& total) {
    std::printf("%-24s %6s %7s %7s %7s %9s %11s %7s %9s\n", "image", "values", "covered", "recall", "ink",
                "over-red", "look-alikes", "CER", "analyze s");
    const auto row = [](const std::string& name, const Summary& s, double seconds) {
        char looks[32];
        std::snprintf(looks, sizeof looks, "%zu/%zu", s.lookalikes_touched, s.lookalikes);
        std::printf("%-24s %6zu %7zu %6.1f%% %6.1f%% %8.2f%% %11s %6.1f%% %9.1f\n", name.c_str(), s.expected,
                    s.covered, percent(s.recall()), percent(s.mean_ink_share()), percent(s.over_redaction()), looks,
                    percent(s.char_error_rate()), seconds);
    };
    double seconds = 0;
    for (const ImageRow& r : rows) {
        row(r.name, r.summary, r.seconds);
        seconds += r.seconds;
    }
    row("all", total, seconds);
}

// Kinds come out of the map in name order; recall and ink share divide by the kind's expected
// count, showing 100% when it is zero.
void print_kinds(const Summary& total) {
    std::printf("%-20s %6s %7s %7s %7s\n", "kind", "values", "covered", "recall", "ink");
    for (const auto& [kind, t] : total.kinds) {
        std::printf("%-20s %6zu %7zu %6.1f%% %6.1f%%\n", kind.c_str(), t.expected, t.covered,
                    percent(t.expected ? static_cast<double>(t.covered) / static_cast<double>(t.expected) : 1.0),
                    percent(t.expected ? t.ink_share_sum / static_cast<double>(t.expected) : 1.0));
    }
}

// One corpus's totals per profile, for the closing summary.
struct CorpusTotals {
    // Points into Options::corpora, which outlives every CorpusTotals.
    const CommittedCorpus* corpus = nullptr;
    std::map<std::string, Summary> totals;  // by profile
};

// Scores every screen of one corpus and prints its report; false on an error
// (printed) that ends the run.
bool score_corpus(app::AppState& state, const CommittedCorpus& corpus, const Options& options,
                  std::map<std::string, Summary>& totals) {
    // Every selected scene is loaded before any is run, so a broken JSON file ends the run before
    // any OCR work.
    std::vector<Scene> scenes;
    for (const auto& file : scene_files(corpus.dir)) {
        // --only matches as a substring of the file stem.
        if (!options.only.empty() && file.stem().string().find(options.only) == std::string::npos) continue;
        auto scene = load_scene(file);
        if (!scene) {
            std::cerr << scene.error() << "\n";
            return false;
        }
        scenes.push_back(std::move(scene).value());
    }
    if (scenes.empty()) {
        std::cerr << "no screens in " << corpus.dir << (options.only.empty() ? "" : " matching --only") << "\n";
        return !options.only.empty();  // --only may match screens of another corpus only
    }

    std::map<std::string, std::vector<ImageRow>> rows;  // by profile
    std::vector<std::string> miss_lines;
    for (const Scene& scene : scenes) {
        auto run = run_scene(state, scene, options.profiles);
        if (!run) {
            std::cerr << run.error() << "\n";
            return false;
        }
        // The OCR lines come from the first profile's analyze, so the character error rate is
        // computed once per scene and added to every profile.
        const CharErrors chars = character_errors(scene.lines, run->ocr);
        if (options.lines) {
            for (const OcrLine& line : run->ocr) {
                std::printf("read %s %5.0f %5.0f %5.0f %4.0f %s\n", scene.name.c_str(), line.x, line.y, line.w, line.h,
                            line.text.c_str());
            }
        }
        for (const ProfileBurn& burn : run->burns) {
            const Profile profile = profile_by_id(burn.profile_id);
            // score.values follows scene.values index by index, which the miss listing below
            // relies on.
            const SceneScore score = score_burn(scene, run->original, burn.burned, profile);
            Summary image;
            image.add(scene, score);
            image.add(chars);
            // totals belongs to the caller and gathers this corpus's scenes per profile, while
            // image holds this scene alone for its row.
            totals[burn.profile_id].add(scene, score);
            totals[burn.profile_id].add(chars);
            rows[burn.profile_id].push_back(ImageRow{scene.name, std::move(image), run->analyze_seconds});
            // Saving creates the directory on every write and only reports a failed encode or
            // write; it never ends the run.
            if (!options.save_dir.empty()) {
                const auto png = encode_png(burn.burned);
                const auto path = options.save_dir / (scene.name + "." + burn.profile_id + ".png");
                std::error_code ignored;
                std::filesystem::create_directories(options.save_dir, ignored);
                if (!png || !write_atomic(path, png.value())) std::cerr << "cannot write " << path << "\n";
            }
            if (!options.misses) continue;
            for (std::size_t i = 0; i < score.values.size(); ++i) {
                const ValueScore& v = score.values[i];
                // Only values the profile expects and left not fully covered are listed, with the
                // share of their ink that changed (0 when the box had no ink).
                if (!v.expected || v.covered) continue;
                char line[96];
                std::snprintf(line, sizeof line, "%s %s %s %5.1f%% ", burn.profile_id.c_str(), scene.name.c_str(),
                              scene.values[i].kind.c_str(),
                              v.ink.ink ? percent(static_cast<double>(v.ink.changed) / static_cast<double>(v.ink.ink)) : 0.0);
                std::string text = scene.values[i].text;
                // A multi-line value such as a key block shows only its first line followed by "
                // ...".
                if (const auto nl = text.find('\n'); nl != std::string::npos) text = text.substr(0, nl) + " ...";
                miss_lines.push_back(std::string("missed  ") + line + text);
            }
            for (std::size_t i : score.touched_lookalikes) {
                miss_lines.push_back("touched " + burn.profile_id + " " + scene.name + " " + scene.lookalikes[i].what +
                                     " " + scene.lookalikes[i].text);
            }
        }
        // Progress goes to stderr so stdout carries only the report.
        std::fprintf(stderr, "%s done (%.1f s)\n", scene.name.c_str(), run->analyze_seconds);
    }

    std::printf("\n==== corpus %s (%s)%s\n", corpus.name.c_str(), corpus.dir.string().c_str(),
                corpus.held_out ? ", held out: measured, never tuned on" : "");
    for (const std::string& profile : options.profiles) {
        // A profile with no scene scored in this corpus is skipped.
        if (!totals.contains(profile)) continue;
        std::printf("\n== corpus %s, profile %s\n", corpus.name.c_str(), profile.c_str());
        print_images(rows[profile], totals[profile]);
        std::printf("\n");
        print_kinds(totals[profile]);
    }
    // Misses print after the tables in scene order, each scene's profiles in the order they ran.
    if (options.misses) {
        std::printf("\n");
        for (const std::string& line : miss_lines) std::printf("%s\n", line.c_str());
    }
    return true;
}

// The closing table: one row per corpus and profile in the order given, leaving out pairs that
// scored nothing.
void print_totals(const std::vector<CorpusTotals>& corpora, const std::vector<std::string>& profiles) {
    std::printf("\n%-14s %-16s %6s %7s %7s %9s %11s %7s\n", "corpus", "profile", "values", "covered", "recall",
                "over-red", "look-alikes", "CER");
    for (const CorpusTotals& c : corpora) {
        for (const std::string& profile : profiles) {
            const auto found = c.totals.find(profile);
            if (found == c.totals.end()) continue;
            const Summary& s = found->second;
            char looks[32];
            std::snprintf(looks, sizeof looks, "%zu/%zu", s.lookalikes_touched, s.lookalikes);
            std::printf("%-14s %-16s %6zu %7zu %6.1f%% %8.2f%% %11s %6.1f%%\n", c.corpus->name.c_str(),
                        profile.c_str(), s.expected, s.covered, percent(s.recall()), percent(s.over_redaction()),
                        looks, percent(s.char_error_rate()));
        }
    }
}

}  // namespace

// Exits 2 on bad arguments, 1 when the OCR models are missing or a corpus fails, 0 after printing
// every report.
int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) return 2;

    app::AppConfig config = app::default_app_config();
    // The default OCR builder is replaced only when --without named a rule.
    if (!options.without.empty()) config.build_ocr_service = ocr_service_without(options.without);
    app::AppState state(std::move(config));
    // Checked before any scene runs, so missing models stop the run at once with the models
    // directory named.
    if (!app::ocr_ready(state)) {
        std::cerr << "OCR models not installed in " << app::models_dir(state) << " (run tools/build-models)\n";
        return 1;
    }

    std::vector<CorpusTotals> results;
    for (const CommittedCorpus& corpus : options.corpora) {
        // &corpus points into options.corpora, which lives until main returns.
        CorpusTotals result{&corpus, {}};
        if (!score_corpus(state, corpus, options, result.totals)) return 1;
        // A corpus where no scene matched --only leaves totals empty and is left out of the
        // closing table.
        if (!result.totals.empty()) results.push_back(std::move(result));
    }
    print_totals(results, options.profiles);
    std::printf("\npeak memory %.0f MiB\n", peak_memory_mib());
    return 0;
}
