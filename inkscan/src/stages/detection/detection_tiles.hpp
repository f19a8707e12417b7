#pragma once
// How a large image is cut into tiles of the detection model's fixed input
// size, so that its text is detected near its own resolution instead of
// being squeezed into one input.

#include <optional>
#include <vector>

namespace inkscan {

// One tile along one axis: where it starts and how much of the image it
// holds (at most the tile size; the rest of the input is padding), and the
// part of the axis whose probabilities it supplies to the stitched map:
// from `owned_begin` (inclusive) to `owned_end` (exclusive). Neighbouring
// tiles overlap; each owns up to the middle of the overlap.
struct TileSpan {
    int start = 0;
    int length = 0;
    int owned_begin = 0;
    int owned_end = 0;
    bool operator==(const TileSpan&) const = default;
};

// The tiles along an axis of `length` pixels, each `tile` long, overlapping
// by at least `overlap` and spread evenly; one tile when the axis fits.
std::vector<TileSpan> tile_spans(int length, int tile, int overlap);

// Detection of an image that needs tiles: the image is first scaled by
// `scale` to `height` x `width`, then cut into `rows` x `columns` tiles.
struct TilePlan {
    float scale = 1.0f;
    int height = 0;
    int width = 0;
    std::vector<TileSpan> rows;
    std::vector<TileSpan> columns;
};

// Below this factor on either axis, squeezing an image into the model input
// makes small text illegible; screens up to it keep the single squeeze.
inline constexpr float min_detection_squeeze = 0.6f;

// The tiling of an image of `height` x `width` for a model input of
// `in_h` x `in_w`, or nothing when the image fits the input with a squeeze
// of at least min_detection_squeeze on both axes (one run, padded or
// squeezed). Of the scales 1, 0.9, 0.8 and 0.75 (the squeeze a 2560 px
// screen gets), the one needing the fewest tiles is taken, the larger on
// ties.
std::optional<TilePlan> plan_detection_tiles(int height, int width, int in_h, int in_w);

}  // namespace inkscan
