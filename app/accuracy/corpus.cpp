/*
 * Reads one screen's ground-truth JSON into a Scene, rejecting entries of the wrong shape, lists a
 * directory's scene files in sorted order, and keeps the fixed table of committed corpora under
 * the MURKLINE_ACCURACY_SCENES root. The helpers throw on bad shapes and the JSON library throws
 * on missing keys or wrong types; load_scene catches both and returns an error prefixed with the
 * file's path. Lines are read before values and look-alikes because their line indices are checked
 * against the number of lines.
 */
#include "corpus.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace murkline::accuracy {

namespace {

using nlohmann::json;

// A box is a four-number array in the order x, y, w, h; a non-numeric element throws from
// get<double>.
TruthBox box_from(const json& j) {
    if (!j.is_array() || j.size() != 4) throw std::runtime_error("a box is not four numbers");
    return TruthBox{j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
}

// The "boxes" key is required and an empty list throws, so every value and look-alike has at least
// one box.
std::vector<TruthBox> boxes_from(const json& j) {
    std::vector<TruthBox> out;
    for (const json& b : j.at("boxes")) out.push_back(box_from(b));
    if (out.empty()) throw std::runtime_error("an entry has no box");
    return out;
}

// Each index must be below line_count and there must be exactly one per box, so lines[k] names the
// truth line of boxes[k]; two boxes with lines [3, 4] in a five-line scene pass, [3] alone throws.
std::vector<std::size_t> line_indices(const json& j, std::size_t box_count, std::size_t line_count) {
    std::vector<std::size_t> out;
    for (const json& i : j.at("lines")) {
        out.push_back(i.get<std::size_t>());
        if (out.back() >= line_count) throw std::runtime_error("a line index is out of range");
    }
    if (out.size() != box_count) throw std::runtime_error("an entry has not one line per box");
    return out;
}

}  // namespace

Result<Scene> load_scene(const std::filesystem::path& json_path) {
    std::ifstream in(json_path, std::ios::binary);
    if (!in) return make_error("cannot read " + json_path.string());
    std::stringstream text;
    text << in.rdbuf();
    try {
        const json doc = json::parse(text.str());
        Scene scene;
        scene.name = json_path.stem().string();
        // The image path in the JSON is relative to the JSON file's own directory.
        scene.image_path = json_path.parent_path() / doc.at("image").get<std::string>();
        scene.width = doc.at("width").get<std::uint32_t>();
        scene.height = doc.at("height").get<std::uint32_t>();
        for (const json& l : doc.at("lines")) {
            scene.lines.push_back(TruthLine{l.at("text").get<std::string>(), box_from(l.at("box"))});
        }
        for (const json& v : doc.at("values")) {
            // The empty braces leave lines unset until the boxes are known, since line_indices
            // checks against their count.
            TruthValue value{v.at("kind").get<std::string>(), v.at("text").get<std::string>(), boxes_from(v), {}};
            value.lines = line_indices(v, value.boxes.size(), scene.lines.size());
            scene.values.push_back(std::move(value));
        }
        for (const json& l : doc.at("lookalikes")) {
            TruthLookalike look{l.at("what").get<std::string>(), l.at("text").get<std::string>(), boxes_from(l), {}};
            look.lines = line_indices(l, look.boxes.size(), scene.lines.size());
            scene.lookalikes.push_back(std::move(look));
        }
        return scene;
    } catch (const std::exception& error) {
        return make_error(json_path.string() + ": " + error.what());
    }
}

std::vector<std::filesystem::path> scene_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    // A missing or unreadable directory yields no files rather than an error.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // Sorting keeps the report order the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

const std::vector<CommittedCorpus>& committed_corpora() {
    static const std::vector<CommittedCorpus> corpora = [] {
        const std::filesystem::path scenes(MURKLINE_ACCURACY_SCENES);
        return std::vector<CommittedCorpus>{
            {"html", scenes / "corpus", false},
            {"apps", scenes / "apps-corpus", false},
            {"apps-heldout", scenes / "apps-heldout", true},
        };
    }();
    return corpora;
}

const CommittedCorpus* committed_corpus(std::string_view name) {
    for (const CommittedCorpus& corpus : committed_corpora()) {
        // The pointer refers into the static table built once on first call, so it stays valid for
        // the whole run.
        if (corpus.name == name) return &corpus;
    }
    return nullptr;
}

std::filesystem::path default_corpus_dir() {
    return committed_corpora().front().dir;
}

}  // namespace murkline::accuracy
