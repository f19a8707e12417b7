#pragma once
// Line recognition: cuts every text line out of the grey image along a
// polygon that follows its words, scales it to the model's line height,
// groups lines of equal scaled width into batches, runs the recognition
// model on the batches in parallel and decodes each line with CTC, looking
// at the line image where one run of a character may cover two glyphs.

#include <cstdint>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "runtime/tensor.hpp"
#include "stages/engine.hpp"
#include "stages/layout/layout_analysis.hpp"
#include "stages/recognition/line_records.hpp"
#include "stages/detection/word_box.hpp"

namespace inkscan {

// Most lines in one model run.
inline constexpr std::size_t max_batch_lines = 20;
// Batches run at most this many at a time, each on its own model instance
// and thread; fewer on a machine with fewer processors or little memory
// (workers_for_machine). Every worker's layers share the runtime's whole
// pool, so six workers keep eight processors nearly as busy as eight did
// (a 1920 x 1080 screen 3 % slower), while each worker more holds its own
// instance and batch memory, 25-35 MiB: a 5120 x 2880 screen peaks near
// 760 MiB with six, 830 MiB with eight. On two processors two workers read
// a 1920 x 1080 screen faster than one.
// Each instance keeps the working memory of its last batch, which the
// column limit below bounds, about this much in all, and the workers
// together keep no more than the budget.
inline constexpr std::size_t max_recognition_workers = 6;
inline constexpr std::size_t recognition_worker_bytes = std::size_t{56} << 20;
inline constexpr std::size_t recognition_memory_budget = std::size_t{448} << 20;
// Most lines x width in one model run: the model's working memory grows
// with it (about 17 KB a column, kept by each instance after its run), so
// wide lines go in smaller batches: one line of 2400, while lines up to 120
// wide still fill batches of 20.
inline constexpr std::size_t max_batch_columns = 2400;
// The line height used when the model leaves its input height open.
inline constexpr std::uint32_t default_line_height = 50;
// The tallest fixed line height accepted from a model: a batch tensor holds
// 20 x height x 2400 floats.
inline constexpr std::uint32_t max_line_height = 1024;

// The error of one recognition batch.
struct EngineRunError {
    enum class Kind { RunFailed, WrongOutput };
    Kind kind = Kind::RunFailed;
    std::string text;

    static EngineRunError run_failed(std::string message) { return {Kind::RunFailed, std::move(message)}; }
    static EngineRunError wrong_output(std::string message) { return {Kind::WrongOutput, std::move(message)}; }

    // "model run failed: {}" or "model output had unexpected type or shape: {}".
    std::string display() const;
    // The variant's name with its content in parentheses.
    std::string debug_form() const;
};

// The height of every line image, from the recognition model's declared
// input [N, 1, H, W]: H when it is fixed, else 50. Fails for a shape of
// fewer than three dimensions or a fixed height outside 1 .. max_line_height.
murkline::Result<std::uint32_t> recognition_line_height(const std::vector<Dim>& input_shape);

// The union of the words' bounding rectangles: left and top truncated, right
// and bottom rounded up.
PixelRect line_pixel_rect(std::span<const WordBox> words);

// Width of the line image: the line's aspect ratio times the line height,
// clamped to 10 .. 2400, truncated, rounded up to a multiple of 50.
std::uint32_t target_width(PixelRect line_rect, std::uint32_t line_height);

// Along the tops of the words left to right, then back along their bottoms.
std::vector<IPoint> build_line_polygon(std::span<const WordBox> words);

// The polygon with its top edge (the first half of its points) raised and
// its bottom edge lowered by `margin` rows: the outline the line image is
// cut along when the line needs more background around its ink.
std::vector<IPoint> widened_polygon(std::span<const IPoint> polygon, std::int32_t margin);

// Lines by target width, each group in input order.
using LineGroups = std::map<std::uint32_t, std::vector<PreparedLine>>;

// Consecutive chunks of at most `max_lines` lines of every group, and of at
// most `max_columns` / width lines (at least one).
std::vector<LineBatch> batch_line_groups(const LineGroups& groups, std::size_t max_lines,
                                         std::size_t max_columns = SIZE_MAX);

// The line image [line_height, target_width]: the pixels inside the polygon
// copied from the image's first channel, everything else -0.5, resized.
Tensor prepare_line_image(const Tensor& image, PixelRect page_rect, std::span<const IPoint> polygon,
                          std::uint32_t line_height, std::uint32_t target_width);

// Runs one batch on `model` (an instance of the engine's recognition model)
// and decodes its lines, in batch order. Greedy decoding gives a run of one
// character as many steps as its line image shows copies of the glyph under
// it (split_repeated_glyphs).
murkline::Result<std::vector<DecodedLine>, EngineRunError> recognize_batch(const InkscanEngine& engine, Model& model,
                                                                           const Tensor& image,
                                                                           std::uint32_t line_height,
                                                                           PixelRect page_rect, const LineBatch& batch);

// Reads every line of `lines` (each a non-empty list of words in line order)
// from `image`, a [channels, height, width] grey tensor. One entry per line,
// in input order; nothing for a line without characters.
murkline::Result<std::vector<std::optional<RecognizedLine>>> recognize_lines(const InkscanEngine& engine,
                                                                           const Tensor& image,
                                                                           std::span<const TextLine> lines);

}  // namespace inkscan
