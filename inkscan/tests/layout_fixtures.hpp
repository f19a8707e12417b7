#pragma once
// Upright word boxes for the layout tests, given by their bounding rectangle.

#include <string>
#include <vector>

#include "stages/layout/layout_analysis.hpp"
#include "stages/detection/word_box.hpp"

namespace inkscan::testing {

inline WordBox word(float left, float top, float width, float height) {
    return WordBox{left + width / 2, top + height / 2, 0.0f, 1.0f, width, height};
}

// A word given by its centre, for cases about centre x.
inline WordBox word_at(float centre_x, float top, float width, float height) {
    return WordBox{centre_x, top + height / 2, 0.0f, 1.0f, width, height};
}

// Lines as lists of indices into `words` (matched by value).
inline std::vector<std::vector<int>> line_indices(const std::vector<TextLine>& lines,
                                                  const std::vector<WordBox>& words) {
    std::vector<std::vector<int>> out;
    for (const auto& line : lines) {
        std::vector<int> ids;
        for (const auto& w : line.words) {
            int id = -1;
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (words[i] == w) id = static_cast<int>(i);
            }
            ids.push_back(id);
        }
        out.push_back(ids);
    }
    return out;
}

}  // namespace inkscan::testing
