#pragma once
// A line image as the recogniser saw it, and what the steps that look at
// its ink (backslashes, repeated glyphs, word gaps) share: reading a pixel
// and finding the grey of the line's background.

#include <cstddef>
#include <optional>

namespace inkscan {

// A line image as the model saw it: `rows` x `columns` grey values row by
// row, of which rows [band_top, band_bottom) are the line's own (the rest is
// margin taken in around it, which may hold parts of neighbouring lines).
struct LineImageView {
    const float* data = nullptr;
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t band_top = 0;
    std::size_t band_bottom = 0;

    float at(std::size_t row, std::size_t column) const { return data[row * columns + column]; }
    // Has pixels, and a band of at least one row inside its rows.
    bool has_band() const { return data && columns > 0 && band_top < band_bottom && band_bottom <= rows; }
    // The grey of the line's background: text covers a minority of a line,
    // so the median of its band. The band must not be empty. Worked out once
    // per view, however many of the steps ask.
    float background() const;

    // The median once found; a view is used by one thread at a time.
    mutable std::optional<float> known_background{};
};

}  // namespace inkscan
