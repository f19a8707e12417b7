// The OCR service on rendered screenshots: detection and recognition time,
// the whole ocr_image, lines found, peak memory, and how well the detected
// boxes cover the rendered text.
//
// Runs as one benchmark case that prints its own table:
//   inkscan_bench --benchmark_filter=OcrScreens
// with OCR_BENCH_REPEAT=N (default 3) for more runs per image, and
// OCR_BENCH_COVERAGE=1 for the box-coverage and accuracy table instead, or
// OMP_NUM_THREADS=1 OCR_BENCH_LAYERS=1 for the time per kind of layer.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ocr/service.hpp"
#include "runtime/tensor_ops.hpp"
#include "screenshot_fixture.hpp"
#include "stages/layout/layout_analysis.hpp"
#include "stages/detection/preprocess.hpp"
#include "stages/recognition/recognition.hpp"

#include <map>
#include <opencv2/core/utility.hpp>

namespace {

using Clock = std::chrono::steady_clock;
using inkscan::testing::Screenshot;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Processor time of the whole process so far, in milliseconds.
double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The most memory the process has held at once since the last
// reset_peak_rss (since it started, where the system cannot reset it).
long peak_rss_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Starts the peak over from what the process holds now, so that each screen
// gets its own peak: the memory of the models, the screen and anything the
// engine keeps between screens, with what reading this screen adds.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::filesystem::path model_dir() {
    if (const char* dir = std::getenv("MURKLINE_OCR_MODELS")) return dir;
    return std::filesystem::path("assets") / "models";  // tools/bench runs from the repository root
}

// Edits that turn `truth` into the best-matching stretch of `read` (a
// recognised line may hold a neighbouring column's text as well).
std::size_t substring_edit_distance(const std::string& truth, const std::string& read) {
    std::vector<std::size_t> row(read.size() + 1, 0);  // a match may start anywhere in `read`
    for (std::size_t i = 1; i <= truth.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= read.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (truth[i - 1] == read[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return *std::min_element(row.begin(), row.end());
}

std::string without_spaces(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

struct Coverage {
    std::size_t lines = 0, covered = 0, merged_boxes = 0, chars = 0, char_boxes_covering = 0;
    std::size_t errors = 0, truth = 0, errors_no_space = 0, truth_no_space = 0;
};

// How well the detected word boxes (already grown by 3 px) plus the
// planner's 3 px cover each rendered line's ink, whether a box reaches into
// two lines, and how well each character's byte box + 3 px covers its ink.
Coverage measure_coverage(const murkline::OcrPipeline& pipeline, const Screenshot& shot) {
    Coverage c;
    const int w = static_cast<int>(shot.image.width), h = static_cast<int>(shot.image.height);
    auto grey = inkscan::prepare_input(shot.image.pixels, shot.image.width, shot.image.height);
    auto words = inkscan::detect_words(pipeline.reader.engine(), *grey);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 0);
    for (const auto& word : *words) {
        const auto r = inkscan::bounding_rect(word);
        const int x0 = std::max(0, static_cast<int>(std::floor(r.left)) - 3);
        const int y0 = std::max(0, static_cast<int>(std::floor(r.top)) - 3);
        const int x1 = std::min(w, static_cast<int>(std::ceil(r.right)) + 3);
        const int y1 = std::min(h, static_cast<int>(std::ceil(r.bottom)) + 3);
        for (int y = y0; y < y1; ++y) std::fill(mask.begin() + y * w + x0, mask.begin() + y * w + std::max(x0, x1), 1);
        // A box reaching into the ink of two stacked lines merges them (two
        // lines side by side on one baseline in one box are not counted).
        std::vector<const inkscan::testing::InkBox*> touched;
        for (const auto& line : shot.lines) {
            const auto& ink = line.ink;
            if (ink.empty()) continue;
            if (r.left < ink.right && r.right > ink.left && r.top < ink.bottom && r.bottom > ink.top) touched.push_back(&ink);
        }
        bool stacked = false;
        for (std::size_t i = 0; i < touched.size(); ++i) {
            for (std::size_t j = i + 1; j < touched.size(); ++j) {
                stacked = stacked || touched[i]->bottom <= touched[j]->top || touched[j]->bottom <= touched[i]->top;
            }
        }
        if (stacked) ++c.merged_boxes;
    }
    auto inside = [&](const inkscan::testing::InkBox& b) {
        for (int y = b.top; y < b.bottom; ++y) {
            for (int x = b.left; x < b.right; ++x) {
                if (!mask[static_cast<std::size_t>(y) * w + x]) return false;
            }
        }
        return true;
    };
    auto result = murkline::ocr_image(pipeline, shot.image);
    for (const auto& line : shot.lines) {
        if (line.ink.empty()) continue;
        ++c.lines;
        bool all = true;
        for (const auto& ink : line.char_ink) all = all && (ink.empty() || inside(ink));
        c.covered += all;
        // The recognised line that overlaps this one most.
        const murkline::OcrLine* best = nullptr;
        double best_overlap = 0;
        for (const auto& l : *result) {
            const double ox = std::min<double>(l.x + l.w, line.ink.right) - std::max<double>(l.x, line.ink.left);
            const double oy = std::min<double>(l.y + l.h, line.ink.bottom) - std::max<double>(l.y, line.ink.top);
            if (ox > 0 && oy > 0 && ox * oy > best_overlap) best_overlap = ox * oy, best = &l;
        }
        if (std::getenv("OCR_BENCH_DUMP")) std::printf("  %-60s | %s\n", line.text.c_str(), best ? best->text.c_str() : "(none)");
        c.truth += line.text.size();
        const std::string read = best ? best->text : std::string();
        c.errors += substring_edit_distance(line.text, read);
        c.truth_no_space += without_spaces(line.text).size();
        c.errors_no_space += substring_edit_distance(without_spaces(line.text), without_spaces(read));
        for (const auto& ink : line.char_ink) {
            if (ink.empty()) continue;
            ++c.chars;
            if (!best) continue;
            for (const auto& b : best->byte_boxes) {
                if (b.x - 3 <= ink.left && b.y - 3 <= ink.top && b.x + b.w + 3 >= ink.right && b.y + b.h + 3 >= ink.bottom) {
                    ++c.char_boxes_covering;
                    break;
                }
            }
        }
    }
    return c;
}

// Where the time goes, by kind of layer, on one thread (run with
// OMP_NUM_THREADS=1 so that the kernel library keeps to one thread too):
// the detection model once at its input size, and every recognition batch
// of the screen's first pass, each on a fresh shape as in a real pass.
int layer_split(const murkline::OcrPipeline& pipeline, const Screenshot& shot) {
    cv::setNumThreads(1);
    const auto& engine = pipeline.reader.engine();
    std::map<std::string, std::pair<double, double>> ms;  // kind: detection, recognition
    auto add = [&](const inkscan::RunTiming& timing, bool detection) {
        for (std::size_t i = 0; i < timing.layers_ms.size() && i < timing.layer_kinds.size(); ++i) {
            auto& slot = ms[timing.layer_kinds[i]];
            (detection ? slot.first : slot.second) += timing.layers_ms[i].second;
        }
    };
    auto grey = inkscan::prepare_input(shot.image.pixels, shot.image.width, shot.image.height);
    auto& det = *engine.detection_model;
    const auto& det_shape = *det.input_shape;
    const int in_h = static_cast<int>(*det_shape[2].size), in_w = static_cast<int>(*det_shape[3].size);
    inkscan::Tensor view = *grey;
    view.shape.insert(view.shape.begin(), 1);
    auto det_input = inkscan::resize_bilinear(view, in_h, in_w);
    inkscan::RunTiming timing;
    for (int r = 0; r < 2; ++r) {  // the first run sets the network up
        if (!det.model.run(det.model.inputs()[0].name, *det_input, det.model.outputs()[0].name, &timing)) return 1;
    }
    add(timing, true);
    const double det_total = timing.total_ms;

    auto words = inkscan::detect_words(engine, *grey);
    const auto lines = inkscan::layout_text_lines(*words);
    const auto& rec = *engine.recognition_model;
    const auto line_height = *inkscan::recognition_line_height(rec.input_shape);
    inkscan::LineGroups groups;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        inkscan::PreparedLine prepared;
        prepared.target_width = inkscan::target_width(inkscan::line_pixel_rect(lines[i].words), line_height);
        prepared.polygon = inkscan::build_line_polygon(lines[i].words);
        prepared.line_index = i;
        groups[prepared.target_width].push_back(std::move(prepared));
    }
    const auto batches = inkscan::batch_line_groups(groups, inkscan::max_batch_lines, inkscan::max_batch_columns);
    auto lease = rec.instances->acquire();
    double rec_total = 0;
    const inkscan::PixelRect page{0, 0, grey->shape[2], grey->shape[1]};
    for (const auto& batch : batches) {
        inkscan::Tensor input({static_cast<int>(batch.lines.size()), 1, static_cast<int>(line_height), batch.width});
        const std::size_t slot = static_cast<std::size_t>(line_height) * static_cast<std::size_t>(batch.width);
        for (std::size_t i = 0; i < batch.lines.size(); ++i) {
            auto line = inkscan::prepare_line_image(*grey, page, batch.lines[i].polygon, line_height,
                                                    static_cast<std::uint32_t>(batch.width));
            std::copy(line.data.begin(), line.data.end(), input.data.begin() + static_cast<std::ptrdiff_t>(i * slot));
        }
        if (!lease->model().run(rec.input_id, input, rec.output_id, &timing)) return 1;
        add(timing, false);
        rec_total += timing.total_ms;
    }
    std::printf("%ux%u on one thread: detection %.0f ms, recognition %.0f ms in %zu batches\n", shot.image.width,
                shot.image.height, det_total, rec_total, batches.size());
    std::printf("%-22s %10s %12s\n", "layer kind", "detect ms", "recog ms");
    for (const auto& [kind, t] : ms) {
        if (t.first + t.second >= 1.0) std::printf("%-22s %10.1f %12.1f\n", kind.c_str(), t.first, t.second);
    }
    return 0;
}

}  // namespace

int ocr_figures(int repeat, bool coverage) {
    const auto dir = model_dir();
    auto det = inkscan::Model::load(dir / "text-detection.onnx");
    auto rec = inkscan::Model::load(dir / "text-recognition.onnx");
    if (!det || !rec) {
        std::printf("ocr_bench: models missing in %s (run tools/build-models): %s\n", dir.c_str(),
                    (!det ? det.error() : rec.error()).c_str());
        return 0;
    }
    auto pipeline = murkline::build_ocr_service(std::move(det).value(), std::move(rec).value());
    if (!pipeline) {
        std::printf("ocr_bench: %s\n", pipeline.error().c_str());
        return 1;
    }

    inkscan::testing::TextRenderer fonts;
    if (std::getenv("OCR_BENCH_LAYERS")) {
        return layer_split(*pipeline, inkscan::testing::make_screenshot(1920, 1080, fonts, false, false));
    }
    if (coverage) {
        std::printf("%-16s %6s %8s %7s %10s %6s %12s\n", "image", "lines", "covered", "merges", "char boxes", "CER",
                    "CER no space");
        const std::pair<std::uint32_t, std::uint32_t> cover_sizes[] = {
            {1280, 800}, {1440, 900}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {3840, 2160}};
        const char* only = std::getenv("OCR_BENCH_ONLY");
        for (bool dark : {false, true}) {
            for (auto [w, h] : cover_sizes) {
                if (only && (std::to_string(w) + "x" + std::to_string(h)) != only) continue;
                const Screenshot shot = inkscan::testing::make_screenshot(w, h, fonts, dark);
                const Coverage c = measure_coverage(*pipeline, shot);
                char name[32];
                std::snprintf(name, sizeof name, "%ux%u%s", w, h, dark ? " dark" : "");
                std::printf("%-16s %6zu %7.1f%% %7zu %9.1f%% %5.2f%% %11.2f%%\n", name, c.lines,
                            100.0 * c.covered / c.lines, c.merged_boxes, 100.0 * c.char_boxes_covering / c.chars,
                            100.0 * c.errors / c.truth, 100.0 * c.errors_no_space / c.truth_no_space);
            }
        }
        return 0;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = {{1920, 1080}, {2560, 1440}, {1280, 800}};
    // OCR_BENCH_SIZES=5120x2880,... measures other screens instead; each
    // gets its own peak memory.
    if (const char* list = std::getenv("OCR_BENCH_SIZES")) {
        sizes.clear();
        for (const char* p = list; *p;) {
            unsigned w = 0, h = 0;
            int used = 0;
            if (std::sscanf(p, "%ux%u%n", &w, &h, &used) != 2 || w == 0 || h == 0) break;
            sizes.emplace_back(w, h);
            p += used;
            if (*p == ',') ++p;
        }
    }
    std::printf("%-10s %6s %9s %9s %9s %9s %9s %9s %7s %9s\n", "image", "lines", "detect", "layout", "recog",
                "rec cores", "ocr_image", "ocr cpu", "found", "peak MiB");
    for (auto [w, h] : sizes) {
        // About 40 lines on a 1080p screen: a sidebar and a main column.
        const Screenshot shot = inkscan::testing::make_screenshot(w, h, fonts, false, false);
        double best_det = 1e9, best_layout = 1e9, best_rec = 1e9, best_total = 1e9, rec_cores = 0, best_cpu = 1e9;
        std::size_t found = 0;
        reset_peak_rss();
        for (int r = 0; r < repeat; ++r) {
            // The stages of the first pass one by one ...
            {
                auto t = Clock::now();
                auto grey = inkscan::prepare_input(shot.image.pixels, shot.image.width, shot.image.height);
                auto words = inkscan::detect_words(pipeline->reader.engine(), *grey);
                best_det = std::min(best_det, ms_since(t));
                t = Clock::now();
                auto lines = inkscan::layout_text_lines(*words);
                best_layout = std::min(best_layout, ms_since(t));
                t = Clock::now();
                const double cpu_before = cpu_ms();
                auto read = inkscan::recognize_lines(pipeline->reader.engine(), *grey, lines);
                const double rec_ms = ms_since(t);
                if (rec_ms < best_rec) best_rec = rec_ms, rec_cores = (cpu_ms() - cpu_before) / rec_ms;
                if (!read) {
                    std::printf("recognition failed: %s\n", read.error().c_str());
                    return 1;
                }
            }  // their tensors go before the service call, which holds its own
            // ... and the whole service call, both passes when the image is narrow.
            const auto t = Clock::now();
            const double cpu_at_start = cpu_ms();
            auto result = murkline::ocr_image(*pipeline, shot.image);
            best_total = std::min(best_total, ms_since(t));
            best_cpu = std::min(best_cpu, cpu_ms() - cpu_at_start);
            if (!result) {
                std::printf("ocr_image failed: %s\n", result.error().c_str());
                return 1;
            }
            found = result->size();
        }
        char name[32];
        std::snprintf(name, sizeof name, "%ux%u", w, h);
        std::printf("%-10s %6zu %7.0fms %7.0fms %7.0fms %9.1f %7.0fms %7.0fms %7zu %9ld\n", name, shot.lines.size(),
                    best_det, best_layout, best_rec, rec_cores, best_total, best_cpu, found, peak_rss_mib());
    }
    return 0;
}

namespace {

void OcrScreens(benchmark::State& state) {
    const char* repeat = std::getenv("OCR_BENCH_REPEAT");
    const bool coverage = std::getenv("OCR_BENCH_COVERAGE") != nullptr;
    for (auto _ : state) {
        if (ocr_figures(repeat ? std::max(1, std::atoi(repeat)) : 3, coverage) != 0) state.SkipWithError("OCR failed");
    }
}
BENCHMARK(OcrScreens)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
