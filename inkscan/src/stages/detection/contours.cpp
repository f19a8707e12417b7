#include "stages/detection/contours.hpp"

#include <cstddef>

#include "common/fatal_error.hpp"

namespace inkscan {

namespace {

// Neighbour offsets counter-clockwise as seen on screen (y down), starting
// with the right neighbour: (dx, dy).
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Labels in the work grid.
constexpr std::int8_t kText = 1;       // text, not on a traced border
constexpr std::int8_t kBorder = 2;     // on a traced border
constexpr std::int8_t kRightEdge = -2; // on a traced border, outside background to its right

}  // namespace

std::vector<Contour> trace_outer_contours(const std::vector<std::uint8_t>& mask, int width, int height) {
    std::vector<Contour> contours;
    if (width <= 0 || height <= 0) return contours;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    if (mask.size() < w * h) return contours;

    // The mask at offset (1, 1) inside a frame of background.
    const std::size_t gw = w + 2;
    const std::size_t gh = h + 2;
    std::vector<std::int8_t> grid(gw * gh, 0);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            grid[(y + 1) * gw + x + 1] = mask[y * w + x] != 0 ? kText : 0;
        }
    }
    const auto at = [&](std::size_t x, std::size_t y) -> std::int8_t& { return grid[y * gw + x]; };
    const auto step = [&](std::size_t x, std::size_t y, int dir, std::size_t& nx, std::size_t& ny) {
        nx = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(x) + kDx[dir]);
        ny = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(y) + kDy[dir]);
    };
    // Each border cell is entered at most four times per border; anything
    // beyond that is a broken tracer, not a property of the input.
    const std::size_t step_limit = 4 * gw * gh + 8;

    for (std::size_t y = 1; y <= h; ++y) {
        std::int8_t last_label = 0;
        for (std::size_t x = 1; x <= w; ++x) {
            const std::int8_t cell = at(x, y);
            if (cell == 0) continue;
            if (cell == kText && at(x - 1, y) == 0 && last_label <= 0) {
                Contour contour;
                // Look clockwise around the start, from its left neighbour,
                // for the first text neighbour.
                int found = -1;
                for (int k = 0; k < 8; ++k) {
                    const int dir = (4 - k + 8) % 8;  // clockwise from "left"
                    std::size_t nx, ny;
                    step(x, y, dir, nx, ny);
                    if (at(nx, ny) != 0) {
                        found = dir;
                        break;
                    }
                }
                if (found < 0) {
                    at(x, y) = kRightEdge;
                    contour.push_back({static_cast<int>(x) - 1, static_cast<int>(y) - 1});
                } else {
                    std::size_t x1, y1;
                    step(x, y, found, x1, y1);
                    std::size_t x3 = x, y3 = y;
                    int from = found;  // direction from (x3, y3) to the previous border cell
                    for (std::size_t steps = 0;; ++steps) {
                        if (steps > step_limit) {
                            murkline::fatal_error("contour tracing did not terminate");
                        }
                        // Counter-clockwise from the cell after the previous one.
                        bool right_examined = false;
                        int next = -1;
                        for (int k = 1; k <= 8; ++k) {
                            const int dir = (from + k) % 8;
                            std::size_t nx, ny;
                            step(x3, y3, dir, nx, ny);
                            if (at(nx, ny) != 0) {
                                next = dir;
                                break;
                            }
                            if (dir == 0) right_examined = true;
                        }
                        if (right_examined) {
                            at(x3, y3) = kRightEdge;
                        } else if (at(x3, y3) == kText) {
                            at(x3, y3) = kBorder;
                        }
                        contour.push_back({static_cast<int>(x3) - 1, static_cast<int>(y3) - 1});
                        std::size_t x4, y4;
                        step(x3, y3, next, x4, y4);
                        if (x4 == x && y4 == y && x3 == x1 && y3 == y1) break;
                        from = (next + 4) % 8;
                        x3 = x4;
                        y3 = y4;
                    }
                }
                contours.push_back(std::move(contour));
            }
            last_label = at(x, y);
        }
    }
    return contours;
}

}  // namespace inkscan
