/*
 * Reads text lines from a grey page tensor. recognize_lines computes each line's rectangle, crop
 * margin, scaled width and word-following polygon, groups lines of equal width and splits the
 * groups into batches. run_batches_in_parallel hands the batches to workers that lease model
 * instances, and recognize_batch cuts every line image into one batch tensor with
 * write_line_image, runs the model and decodes each line's CTC scores under the engine's text
 * rules. Results go into per-batch slots, are sorted back into input order and become
 * RecognizedLine values through line_chars, after working memory has been handed back.
 */
#include "stages/recognition/recognition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "common/fatal_error.hpp"
#include "common/numeric.hpp"
#include "inkscan/worker_pool.hpp"
#include "runtime/heap_release.hpp"
#include "runtime/runtime_memory.hpp"
#include "runtime/tensor_ops.hpp"
#include "stages/refinement/backslashes.hpp"
#include "stages/recognition/char_boxes.hpp"
#include "stages/recognition/ctc_decode.hpp"
#include "stages/refinement/ink_word_gaps.hpp"
#include "stages/recognition/line_crop.hpp"
#include "stages/refinement/lookalike_chars.hpp"
#include "stages/refinement/lookalikes.hpp"
#include "stages/recognition/polygon_fill.hpp"
#include "stages/refinement/repeated_glyphs.hpp"
#include "stages/utf8.hpp"

namespace inkscan {

using murkline::make_error;
using murkline::Result;
using murkline::saturating_cast;

namespace {

// Value of every pixel outside a line's polygon, of any padding left in a batch tensor, and of
// whole images that cannot be cut.
constexpr float background = -0.5f;

// Shifting an edge by a crop margin is done in 64 bits and clamped here, so an edge near the int32
// limits saturates instead of wrapping.
std::int32_t clamp_to_int32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The tensor is [channels, height, width] with at least one channel.
bool is_image_tensor(const Tensor& image) {
    // A zero-sized dimension or a shape that fails the tensor's own consistency check makes it
    // unusable for cutting lines.
    return image.shape.size() == 3 && image.shape[0] > 0 && image.shape[1] > 0 && image.shape[2] > 0 &&
           image.consistent();
}

// Writes the line image of `polygon` into `out` (line_height x target_width floats).
void write_line_image(const Tensor& image, PixelRect page_rect, std::span<const IPoint> polygon,
                      std::uint32_t line_height, std::uint32_t target_width, float* out) {
    // A polygon with no area, or an empty output, gives an all-background line image rather than a
    // resize from an empty source.
    const std::size_t out_size = static_cast<std::size_t>(line_height) * target_width;
    const PixelRect bounds = polygon_bounds(polygon);
    const std::int64_t rows = static_cast<std::int64_t>(bounds.bottom) - bounds.top;
    const std::int64_t cols = static_cast<std::int64_t>(bounds.right) - bounds.left;
    if (rows <= 0 || cols <= 0 || out_size == 0) {
        std::fill(out, out + out_size, background);
        return;
    }
    // The polygon is first cut at its own bounding-box size and then stretched to line_height x
    // target_width, so the aspect ratio is not preserved exactly.
    std::vector<float> line(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), background);

    // A pixel is copied when it lies inside the page both where it is read
    // and where it lands in the line image (and, of course, in the image).
    const std::int64_t img_h = image.shape[1], img_w = image.shape[2];
    // The page rectangle is first clipped to the image, so no row or column outside the tensor is
    // ever read.
    const std::int64_t top = std::max<std::int64_t>(page_rect.top, 0);
    const std::int64_t bottom = std::min<std::int64_t>(page_rect.bottom, img_h);
    const std::int64_t left = std::max<std::int64_t>(page_rect.left, 0);
    const std::int64_t right = std::min<std::int64_t>(page_rect.right, img_w);
    // Rows are limited a second time through the polygon's top offset. With the whole-page rect
    // {0, 0, 1920, 1080} and bounds.top = 100, this gives y_lo = 100 and y_hi = 1080.
    const std::int64_t y_lo = std::max<std::int64_t>(top, page_rect.top + static_cast<std::int64_t>(bounds.top));
    const std::int64_t y_hi = std::min<std::int64_t>(bottom, page_rect.bottom + static_cast<std::int64_t>(bounds.top));
    const std::int64_t x_lo = std::max<std::int64_t>(left, page_rect.left + static_cast<std::int64_t>(bounds.left));
    const std::int64_t x_hi = std::min<std::int64_t>(right, page_rect.right + static_cast<std::int64_t>(bounds.left));
    const float* plane = image.data.data();
    // The callback gets one span [from, to) per row. Clipping it to x_lo .. x_hi keeps both the
    // read from the first channel (plane starts at channel 0, row y at y * img_w) and the write
    // into `line` in range.
    scanline_fill(polygon, y_lo, y_hi, [&](std::int64_t y, std::int64_t from, std::int64_t to) {
        from = std::max(from, x_lo);
        to = std::min(to, x_hi);
        if (from >= to) return;
        const float* src = plane + y * img_w + from;
        float* dst = line.data() + (y - bounds.top) * cols + (from - bounds.left);
        std::copy(src, src + (to - from), dst);
    });
    // Bilinear resize of the cut-out into the caller's buffer, which must hold line_height *
    // target_width floats.
    resize_plane_bilinear(line.data(), static_cast<int>(rows), static_cast<int>(cols), out,
                          static_cast<int>(line_height), static_cast<int>(target_width));
}

// Runs every batch once: the largest first, on a few workers that each
// lease one model instance and take the next batch when done. The workers
// are threads of their own rather than tasks of the runtime's pool, which
// would run every model layer of theirs on one thread; this way their
// layers use the whole pool whenever it is free.
// Batches of the same run share nothing but the engine and the image; each
// instance keeps the working memory of its last batch, so the number of
// workers bounds the memory as well.
template <class Run, class Fail>
void run_batches_in_parallel(const std::vector<LineBatch>& batches, Run run, ModelPool& pool, Fail fail) {
    // Never more workers than batches, and never more than the machine, memory and
    // max_recognition_workers limits allow.
    const std::size_t workers = std::min(
        batches.size(), workers_for_machine(max_recognition_workers, recognition_worker_bytes, recognition_memory_budget));
    // Work of a batch, measured as lines times width in columns.
    auto columns = [&](std::size_t b) { return batches[b].lines.size() * static_cast<std::size_t>(batches[b].width); };
    std::vector<std::size_t> order(batches.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Largest work first so the longest batch is not the one left running at the end. The sort is
    // stable, so equal batches keep their index order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return columns(a) > columns(b); });

    // `next` is the only state the workers share. Each worker claims the next index in `order`
    // under the mutex, so every batch is taken exactly once.
    std::mutex mutex;
    std::size_t next = 0;
    run_concurrently(workers, [&](std::size_t) {
        std::optional<ModelPool::Lease> lease;
        for (;;) {
            std::size_t b;
            {
                std::lock_guard lock(mutex);
                if (next == order.size()) return;
                b = order[next++];
            }
            // The lease is acquired lazily and kept for all later batches of this worker. If
            // acquiring fails, that batch is reported through `fail` and skipped, and the next
            // batch tries to acquire again, so each batch is either run or failed.
            if (!lease) {
                auto leased = pool.acquire();
                if (leased) {
                    lease.emplace(std::move(leased).value());
                } else {
                    fail(b, leased.error());
                }
            }
            if (lease) run(b, lease->model());
        }
    });
}

// The line image of `line` in a batch tensor, with the rows its polygon
// (without the crop margin) takes up as its band.
LineImageView line_image_view(const float* data, std::uint32_t line_height, std::int32_t width,
                              const PreparedLine& line) {
    // The band is the share of the line image taken by the unwidened polygon. For a polygon 20
    // rows tall with a margin of 5, total is 30, and at line_height 50 band_margin = round(5 / 30
    // * 50) = 8, giving band rows 8 .. 42.
    const PixelRect bounds = polygon_bounds(line.polygon);
    const double own = static_cast<double>(bounds.bottom) - bounds.top;
    const double margin = std::max(0, line.crop_margin);
    const double total = own + 2 * margin;
    const auto band_margin =
        total > 0 ? static_cast<std::size_t>(std::lround(margin / total * line_height)) : std::size_t{0};
    LineImageView view;
    view.data = data;
    view.rows = line_height;
    view.columns = static_cast<std::size_t>(std::max(width, 0));
    view.band_top = std::min<std::size_t>(band_margin, line_height);
    // When the margins take the whole height, the band is empty (band_bottom == band_top) rather
    // than inverted.
    view.band_bottom = line_height > 2 * band_margin ? line_height - band_margin : view.band_top;
    return view;
}

// snprintf truncates anything past 159 characters. The pattern must take two size_t arguments
// (%zu).
std::string format(const char* pattern, std::size_t a, std::size_t b) {
    char buf[160];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

}  // namespace

std::string EngineRunError::display() const {
    return (kind == Kind::RunFailed ? "model run failed: " : "model output had unexpected type or shape: ") + text;
}

std::string EngineRunError::debug_form() const {
    return (kind == Kind::RunFailed ? "RunFailed(" : "WrongOutput(") + text + ")";
}

// input_shape[2] is read as the height. Only a shape of fewer than three dimensions is rejected;
// extra dimensions are not checked.
Result<std::uint32_t> recognition_line_height(const std::vector<Dim>& input_shape) {
    if (input_shape.size() < 3) {
        return make_error("recognition model input has " + std::to_string(input_shape.size()) +
                          " dimensions; expected [lines, 1, height, width]");
    }
    const Dim& height = input_shape[2];
    // An open height falls back to default_line_height.
    if (!height.fixed()) return default_line_height;
    if (*height.size < 1 || *height.size > max_line_height) {
        return make_error("recognition model input height " + std::to_string(*height.size) +
                          " is not between 1 and " + std::to_string(max_line_height));
    }
    return static_cast<std::uint32_t>(*height.size);
}

PixelRect line_pixel_rect(std::span<const WordBox> words) {
    // An empty word list is fatal, not an error result.
    if (words.empty()) murkline::fatal_error("inkscan: line has no words");
    RectF r = bounding_rect(words[0]);
    for (const auto& w : words.subspan(1)) {
        const RectF b = bounding_rect(w);
        r.left = std::fmin(r.left, b.left);
        r.top = std::fmin(r.top, b.top);
        r.right = std::fmax(r.right, b.right);
        r.bottom = std::fmax(r.bottom, b.bottom);
    }
    // saturating_cast keeps out-of-range float coordinates within int32. Right and bottom are
    // ceiled so the rectangle covers partial pixels.
    return PixelRect{saturating_cast<std::int32_t>(r.left), saturating_cast<std::int32_t>(r.top),
                     saturating_cast<std::int32_t>(std::ceil(r.right)),
                     saturating_cast<std::int32_t>(std::ceil(r.bottom))};
}

std::uint32_t target_width(PixelRect line_rect, std::uint32_t line_height) {
    const auto w = static_cast<float>(static_cast<std::int64_t>(line_rect.right) - line_rect.left);
    const auto h = static_cast<float>(static_cast<std::int64_t>(line_rect.bottom) - line_rect.top);
    // Example: a rect 333 wide and 40 tall at line height 50 gives 416.25, truncated to 416 and
    // rounded up to 450. A rect 400 x 40 gives exactly 500.
    float scaled = w / h * static_cast<float>(line_height);
    // A line of no height has no ratio; it gets the narrowest image.
    if (std::isnan(scaled)) scaled = 10.0f;
    scaled = std::clamp(scaled, 10.0f, 2400.0f);
    const auto truncated = saturating_cast<std::uint32_t>(scaled);
    // Integer rounding up to a multiple of 50, so many lines share a width and can be batched
    // together; the minimum 10 becomes 50.
    return (truncated + 49) / 50 * 50;
}

std::vector<IPoint> build_line_polygon(std::span<const WordBox> words) {
    if (words.empty()) murkline::fatal_error("inkscan: line has no words");
    struct Pair {
        PointF upper, lower;
    };
    auto pair_of = [](PointF first, PointF second) {
        return second.y < first.y ? Pair{second, first} : Pair{first, second};
    };
    std::vector<Pair> lefts, rights;
    lefts.reserve(words.size());
    rights.reserve(words.size());
    for (const auto& word : words) {
        auto c = corners(word);
        // The corners sorted by x give the two leftmost as the left side and the two rightmost as
        // the right side. pair_of then orders each side by y.
        std::stable_sort(c.begin(), c.end(), [](const PointF& a, const PointF& b) { return a.x < b.x; });
        lefts.push_back(pair_of(c[0], c[1]));
        rights.push_back(pair_of(c[2], c[3]));
    }
    auto point = [](PointF p) { return IPoint{saturating_cast<std::int32_t>(p.x), saturating_cast<std::int32_t>(p.y)}; };
    std::vector<IPoint> polygon;
    polygon.reserve(4 * words.size());
    // Each word adds its upper-left and upper-right points in word order, then the bottom edge is
    // walked back right to left. The polygon has 4 points per word, and its first half is the top
    // edge, which widened_polygon relies on.
    for (std::size_t i = 0; i < words.size(); ++i) {
        polygon.push_back(point(lefts[i].upper));
        polygon.push_back(point(rights[i].upper));
    }
    for (std::size_t i = words.size(); i-- > 0;) {
        polygon.push_back(point(rights[i].lower));
        polygon.push_back(point(lefts[i].lower));
    }
    return polygon;
}

std::vector<IPoint> widened_polygon(std::span<const IPoint> polygon, std::int32_t margin) {
    std::vector<IPoint> out(polygon.begin(), polygon.end());
    // Points before `half` move up and the rest move down; only y changes. With an odd count, the
    // middle point counts as bottom.
    const std::size_t half = out.size() / 2;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].y = clamp_to_int32(static_cast<std::int64_t>(out[i].y) + (i < half ? -margin : margin));
    }
    return out;
}

std::vector<LineBatch> batch_line_groups(const LineGroups& groups, std::size_t max_lines, std::size_t max_columns) {
    max_lines = std::max<std::size_t>(max_lines, 1);
    std::vector<LineBatch> batches;
    for (const auto& [width, lines] : groups) {
        // Lines per batch are max_columns / width, clamped to 1 .. max_lines. With max_columns
        // 2400: width 600 gives 4, width 2400 gives 1, and width 100 gives 24, clamped to 20.
        // Width 0 takes max_lines.
        const std::size_t chunk = std::clamp<std::size_t>(width > 0 ? max_columns / width : max_lines, 1, max_lines);
        // Batches come out in ascending width order (the map's key order), each group split into
        // consecutive runs of input order.
        for (std::size_t start = 0; start < lines.size(); start += chunk) {
            const std::size_t end = std::min(lines.size(), start + chunk);
            LineBatch batch;
            batch.width = saturating_cast<std::int32_t>(static_cast<double>(width));
            batch.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(start),
                               lines.begin() + static_cast<std::ptrdiff_t>(end));
            batches.push_back(std::move(batch));
        }
    }
    return batches;
}

Tensor prepare_line_image(const Tensor& image, PixelRect page_rect, std::span<const IPoint> polygon,
                          std::uint32_t line_height, std::uint32_t target_width) {
    Tensor out({static_cast<int>(line_height), static_cast<int>(target_width)}, background);
    // An image that is not [channels, height, width] yields the all-background tensor instead of
    // an error.
    if (is_image_tensor(image)) write_line_image(image, page_rect, polygon, line_height, target_width, out.data.data());
    return out;
}

namespace {

// One step per greedy run, at its first time step.
std::vector<DecodedStep> steps_at_run_starts(std::span<const StepRun> runs) {
    std::vector<DecodedStep> steps;
    steps.reserve(runs.size());
    // Each run becomes one step at its first time step.
    for (const auto& run : runs) steps.push_back(DecodedStep{run.class_index, run.first});
    return steps;
}

}  // namespace

Result<std::vector<DecodedLine>, EngineRunError> recognize_batch(const InkscanEngine& engine, Model& model,
                                                                 const Tensor& image, std::uint32_t line_height,
                                                                 PixelRect page_rect, const LineBatch& batch) {
    const auto& rec = *engine.recognition_model;
    const std::size_t n = batch.lines.size();
    if (engine.debug) {
        std::printf("Processing group of %zu lines of width %d\n", n, batch.width);
        std::fflush(stdout);
    }
    // One [n, 1, height, width] tensor for the whole batch. Line i fills the slot of height *
    // width floats at offset i * slot.
    Tensor input({static_cast<int>(n), 1, static_cast<int>(line_height), batch.width}, background);
    const std::size_t slot = static_cast<std::size_t>(line_height) * static_cast<std::size_t>(batch.width);
    for (std::size_t i = 0; i < n; ++i) {
        const PreparedLine& line = batch.lines[i];
        // Lines are cut along the polygon widened by their crop margin, while line_image_view
        // below uses the unwidened polygon to place the band.
        write_line_image(image, page_rect, widened_polygon(line.polygon, line.crop_margin), line_height,
                         static_cast<std::uint32_t>(batch.width), input.data.data() + i * slot);
    }

    auto run = model.run(rec.input_id, input, rec.output_id);
    if (!run) return EngineRunError::run_failed(run.error());
    Tensor& output = run.value();
    if (output.shape.size() != 3 || !output.consistent()) {
        return EngineRunError::wrong_output("expected recognition output to have 3 dims but it has " +
                                            std::to_string(output.shape.size()));
    }
    // The output is [time steps, lines, classes].
    const auto steps = static_cast<std::size_t>(output.shape[0]);
    const auto lines_out = static_cast<std::size_t>(output.shape[1]);
    const auto classes = static_cast<std::size_t>(output.shape[2]);
    const auto alphabet = utf8_to_code_points(engine.alphabet);
    // One class more than the alphabet, because alphabet characters map to classes 1 .. size.
    const std::size_t expected_classes = alphabet.size() + 1;
    if (classes != expected_classes) {
        return EngineRunError::wrong_output(
            format("output column count (%zu) does not match alphabet size (%zu)", classes, expected_classes));
    }
    // The model may return more lines than the batch; the extra ones are ignored.
    if (lines_out < n) {
        return EngineRunError::wrong_output(
            format("recognition output holds %zu lines but the batch has %zu", lines_out, n));
    }

    std::vector<DecodedLine> decoded;
    decoded.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        float* scores = output.data.data() + i * classes;
        const std::size_t stride = lines_out * classes;
        // Excluded classes are set to minus infinity in the output itself at every step, so no
        // decoder or refinement can pick them. Indices at or beyond `classes` are skipped.
        if (engine.excluded_classes) {
            for (std::size_t t = 0; t < steps; ++t) {
                for (auto cls : *engine.excluded_classes) {
                    if (cls < classes) scores[t * stride + cls] = -std::numeric_limits<float>::infinity();
                }
            }
        }
        const ScoreView view{scores, steps, classes, stride};
        DecodedLine line;
        line.line = batch.lines[i];
        const bool greedy = engine.decode_method.kind != DecodeKind::Beam;
        // Image columns per time step. For example, width 500 over 125 steps gives 4, which the
        // refinements use to map steps to columns.
        const auto step_width = murkline::saturating_round<std::uint32_t>(static_cast<float>(batch.width) /
                                                                             static_cast<float>(steps));
        const auto image_view = line_image_view(input.data.data() + i * slot, line_height, batch.width, batch.lines[i]);
        const TextRules& rules = engine.rules;
        // Greedy decoding keeps its runs for image-based refinement: backslash recovery first,
        // then either splitting runs by glyph copies or one step per run. The beam path skips
        // both.
        if (greedy) {
            auto runs = ctc_greedy_runs(view);
            if (rules.on(TextRule::backslashes)) {
                runs = recover_backslashes(runs, view, image_view, step_width, alphabet);
            }
            line.steps = rules.on(TextRule::repeated_glyphs)
                             ? split_repeated_glyphs(runs, image_view, step_width, alphabet)
                             : steps_at_run_starts(runs);
        } else {
            line.steps = ctc_beam_decode(view, engine.decode_method.beam_width);
        }
        // Lookalike handling applies to both decoders.
        if (rules.on(TextRule::lookalikes)) settle_lookalikes(line.steps, view, alphabet);
        note_lookalike_twins(line.steps, view, alphabet);
        // Word gaps from ink are inserted only after greedy decoding.
        if (greedy && rules.on(TextRule::ink_word_gaps)) {
            line.steps = insert_ink_word_gaps(line.steps, view, image_view, batch.lines[i], step_width, alphabet,
                                              rules.on(TextRule::monospace_cells));
        }
        line.input_width = static_cast<std::uint32_t>(batch.width);
        line.step_count = saturating_cast<std::uint32_t>(static_cast<double>(steps));
        decoded.push_back(std::move(line));
    }
    return decoded;
}

Result<std::vector<std::optional<RecognizedLine>>> recognize_lines(const InkscanEngine& engine, const Tensor& image,
                                                                  std::span<const TextLine> lines) {
    // The model and line-height checks come before the empty-lines shortcut, so a bad model fails
    // even when there are no lines.
    if (!engine.recognition_model) return make_error("Recognition model not loaded");
    const auto& rec = *engine.recognition_model;
    auto line_height = recognition_line_height(rec.input_shape);
    if (!line_height) return make_error(line_height.error());
    if (lines.empty()) return std::vector<std::optional<RecognizedLine>>{};
    if (!is_image_tensor(image)) return make_error("recognition needs a [channels, height, width] image");
    // The page rectangle is the whole image, in (left, top, right, bottom) order.
    const PixelRect page_rect{0, 0, image.shape[2], image.shape[1]};

    LineGroups groups;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& words = lines[i].words;
        if (words.empty()) murkline::fatal_error("inkscan: line has no words");
        PreparedLine prepared;
        PixelRect rect = line_pixel_rect(words);
        // The margin also widens the rect vertically before target_width, so a larger margin gives
        // a narrower line image.
        prepared.crop_margin = engine.rules.on(TextRule::crop_margins) ? line_crop_margin(image, rect) : 0;
        rect.top = clamp_to_int32(static_cast<std::int64_t>(rect.top) - prepared.crop_margin);
        rect.bottom = clamp_to_int32(static_cast<std::int64_t>(rect.bottom) + prepared.crop_margin);
        prepared.target_width = target_width(rect, *line_height);
        prepared.polygon = build_line_polygon(words);
        prepared.line_index = i;
        // Grouping by target width makes every batch tensor a single width.
        groups[prepared.target_width].push_back(std::move(prepared));
    }
    const auto batches = batch_line_groups(groups, max_batch_lines, max_batch_columns);

    // Regions kept from detection's tensors are of detection's sizes, which
    // the batches seldom fit; held through recognition they only raise the
    // peak.
    release_kept_tensor_memory();

    // Each slot starts as an empty success and is written only by the worker that claimed index b,
    // so the slots need no lock.
    std::vector<Result<std::vector<DecodedLine>, EngineRunError>> results(batches.size(), std::vector<DecodedLine>{});
    run_batches_in_parallel(batches, [&](std::size_t b, Model& model) {
        results[b] = recognize_batch(engine, model, image, *line_height, page_rect, batches[b]);
    }, *rec.instances, [&](std::size_t b, const std::string& error) {
        results[b] = EngineRunError::run_failed(error);
    });

    // The batch tensors are gone by now; what the workers freed goes back,
    // and so does the instances' working memory, so that an idle program
    // holds the weights and little else. Taking it again costs the next
    // screen a pass of page clearing over it, a few tens of milliseconds.
    rec.instances->release_working_memory();
    release_unused_heap();
    release_kept_tensor_memory();

    std::vector<DecodedLine> decoded;
    decoded.reserve(lines.size());
    for (auto& result : results) {
        // The first failed batch, in batch order, fails the whole call with its display() text.
        if (!result) return make_error(result.error().display());
        for (auto& line : result.value()) decoded.push_back(std::move(line));
    }
    // Batches were formed by width, so line_index (unique per line) restores input order.
    std::sort(decoded.begin(), decoded.end(),
              [](const DecodedLine& a, const DecodedLine& b) { return a.line.line_index < b.line.line_index; });
    // Every line must come back exactly once; a mismatch is fatal.
    if (decoded.size() != lines.size()) murkline::fatal_error("inkscan: recognition lost a line");

    const auto alphabet = utf8_to_code_points(engine.alphabet);
    std::vector<std::optional<RecognizedLine>> recognized;
    recognized.reserve(decoded.size());
    // line_chars may give nothing for a line, which is kept as an empty entry so positions still
    // match the input lines.
    for (const auto& line : decoded) recognized.push_back(line_chars(alphabet, line));
    return recognized;
}

}  // namespace inkscan
