#pragma once
// A line image as the recogniser saw it, and what the steps that look at
// its ink (backslashes, repeated glyphs, word gaps) share: reading a pixel
// and finding the grey of the line's background.

#include <cstddef>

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
};

// Text covers a minority of a line, so the median of its band is the
// background. The band must not be empty.
float band_background(const LineImageView& image);

}  // namespace inkscan
