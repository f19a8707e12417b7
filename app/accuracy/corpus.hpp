#pragma once
// The accuracy corpora: screens (PNG) with their ground truth (JSON written by
// tools/scenes/make-corpus for pages rendered by Chromium, by
// tools/scenes/make-apps-corpus for windows drawn by GTK, Qt and xterm):
// every text line with its box and text, every planted value with its kind
// and boxes, every look-alike that must stay visible.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace murkline::accuracy {

// A box in image pixels, top-left origin, as the page laid it out.
struct TruthBox {
    double x = 0, y = 0, w = 0, h = 0;
};

struct TruthLine {
    std::string text;
    TruthBox box;
};

// A value the detectors must find: its text is exactly the span a detector
// reports (lines joined with "\n" for a private-key block, one box per line).
struct TruthValue {
    std::string kind;  // detector kind name
    std::string text;
    std::vector<TruthBox> boxes;
    std::vector<std::size_t> lines;  // index of the truth line of each box
};

struct TruthLookalike {
    std::string what;  // version, host, ipv4, file, path, ...
    std::string text;
    std::vector<TruthBox> boxes;
    std::vector<std::size_t> lines;
};

struct Scene {
    std::string name;  // file stem
    std::filesystem::path image_path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<TruthLine> lines;  // document order
    std::vector<TruthValue> values;
    std::vector<TruthLookalike> lookalikes;
};

Result<Scene> load_scene(const std::filesystem::path& json_path);

// Every scene's JSON file in the directory, sorted by name.
std::vector<std::filesystem::path> scene_files(const std::filesystem::path& dir);

// A corpus committed with the sources. A held-out corpus is measured and
// reported but never tuned on, so it has no floor.
struct CommittedCorpus {
    std::string name;
    std::filesystem::path dir;
    bool held_out = false;
};

// Every committed corpus, in report order: "html", "apps", "apps-heldout".
const std::vector<CommittedCorpus>& committed_corpora();

// The committed corpus of that name, or nullptr.
const CommittedCorpus* committed_corpus(std::string_view name);

// The corpus of rendered pages ("html").
std::filesystem::path default_corpus_dir();

}  // namespace murkline::accuracy
