/*
 * Cuts a large image into model-sized tiles. tile_count says how many tiles an axis needs,
 * tile_spans spreads them evenly and splits each overlap at its middle, and plan_detection_tiles
 * picks the scale needing fewest tiles and builds its spans.
 */
#include "stages/detection/detection_tiles.hpp"

#include <algorithm>
#include <cmath>

namespace inkscan {

namespace {

// Overlap between neighbouring tiles: room for a tall line of text on both
// sides of the seam, and never more than a quarter of the tile.
constexpr int kTileOverlap = 96;

// Largest first; since plan_detection_tiles keeps the first of equal counts, ties go to the larger
// scale.
constexpr float kTileScales[] = {1.0f, 0.9f, 0.8f, 0.75f};

int overlap_for(int tile) { return std::min(kTileOverlap, tile / 4); }

// Computes ceil((length - overlap) / step), so starts advance at most tile - overlap; length 1000,
// tile 640, overlap 96 gives step 544 and ceil(904 / 544) = 2.
std::size_t tile_count(int length, int tile, int overlap) {
    if (length <= tile) return 1;
    const long long step = tile - overlap;
    return static_cast<std::size_t>((length - overlap + step - 1) / step);
}

int scaled(int length, float scale) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) * scale)));
}

}  // namespace

std::vector<TileSpan> tile_spans(int length, int tile, int overlap) {
    if (length <= 0 || tile <= 0) return {};
    if (length <= tile) return {TileSpan{0, length, 0, length}};
    // Keeps the step at least 1 so tile_count cannot divide by zero; past this point n is at least
    // 2, so the stride is defined.
    overlap = std::clamp(overlap, 0, tile - 1);
    const std::size_t n = tile_count(length, tile, overlap);
    std::vector<TileSpan> spans(n);
    const double stride = static_cast<double>(length - tile) / static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        // Sets the last start directly so that tile ends exactly at length, whatever the rounding.
        spans[i].start = i + 1 == n ? length - tile : static_cast<int>(std::lround(stride * static_cast<double>(i)));
        spans[i].length = tile;
    }
    spans.front().owned_begin = 0;
    spans.back().owned_end = length;
    for (std::size_t i = 1; i < n; ++i) {
        // Middle of the overlap between tile i-1 (ending at its start + tile) and tile i; starts 0
        // and 360 with tile 640 give seam 500.
        const int seam = (spans[i].start + spans[i - 1].start + tile) / 2;
        spans[i - 1].owned_end = seam;
        spans[i].owned_begin = seam;
    }
    return spans;
}

std::optional<TilePlan> plan_detection_tiles(int height, int width, int in_h, int in_w) {
    if (height <= 0 || width <= 0 || in_h <= 0 || in_w <= 0) return std::nullopt;
    const float squeeze_h = static_cast<float>(in_h) / static_cast<float>(height);
    const float squeeze_w = static_cast<float>(in_w) / static_cast<float>(width);
    if (squeeze_h >= min_detection_squeeze && squeeze_w >= min_detection_squeeze) return std::nullopt;

    const int overlap_h = overlap_for(in_h), overlap_w = overlap_for(in_w);
    TilePlan best;
    std::size_t best_count = 0;
    for (float scale : kTileScales) {
        const int h = scaled(height, scale), w = scaled(width, scale);
        const std::size_t count = tile_count(h, in_h, overlap_h) * tile_count(w, in_w, overlap_w);
        if (best_count == 0 || count < best_count) {
            best_count = count;
            best.scale = scale;
            best.height = h;
            best.width = w;
        }
    }
    best.rows = tile_spans(best.height, in_h, overlap_h);
    best.columns = tile_spans(best.width, in_w, overlap_w);
    return best;
}

}  // namespace inkscan
