#pragma once
// What every stage that looks at ink shares: the median that finds a
// background (text covers a minority of any box around it) and the widest
// blank between two inked columns.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace inkscan {

// The median of `values` (the upper of the two middle ones for an even
// count), reordering them. `values` must not be empty.
template <typename T>
T median_in_place(std::vector<T>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A run of blank columns: the first and how many.
struct BlankRun {
    std::size_t begin = 0, length = 0;
};

// The widest run of blank columns in [from, to) of `ink` (one flag a
// column) with ink on both sides of it inside those columns; the first of
// equally wide runs. None when no two inked columns have blank between them.
inline std::optional<BlankRun> widest_inner_blank(const std::vector<bool>& ink, std::size_t from, std::size_t to) {
    std::optional<BlankRun> best;
    std::optional<std::size_t> last_ink;
    for (std::size_t x = from; x < std::min(to, ink.size()); ++x) {
        if (!ink[x]) continue;
        if (last_ink && x - *last_ink > 1) {
            const BlankRun run{*last_ink + 1, x - *last_ink - 1};
            if (!best || run.length > best->length) best = run;
        }
        last_ink = x;
    }
    return best;
}

}  // namespace inkscan
