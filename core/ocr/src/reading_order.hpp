#pragma once
// The final order of the OCR service's lines: top to bottom, and left to
// right among lines whose tops lie within 6 px of each other.

#include <cstddef>
#include <utility>
#include <vector>

#include "common/ocr_line.hpp"

namespace murkline {

// True when `a` comes before `b`: the smaller y first when the tops differ
// by more than 6 px, else the smaller x.
bool reading_order(const OcrLine& a, const OcrLine& b);

// Stable sort: insertion sort up to 20 items, a merge sort above. Written
// out rather than left to the standard library because comparisons such as
// reading_order are not transitive, and the result must still come from a
// plain stable sort's steps.
template <class T, class Less>
void stable_sort_small_first(std::vector<T>& items, Less less);

// Sorts the lines with reading_order.
void sort_reading_order(std::vector<OcrLine>& lines);

// --- implementation

namespace detail {

template <class T, class Less>
void merge_sort(std::vector<T>& items, std::vector<T>& buffer, std::size_t lo, std::size_t hi, Less& less) {
    if (hi - lo < 2) return;
    const std::size_t mid = lo + (hi - lo) / 2;
    merge_sort(items, buffer, lo, mid, less);
    merge_sort(items, buffer, mid, hi, less);
    std::size_t i = lo, j = mid, k = lo;
    // An item of the right half goes first only when it is strictly less.
    while (i < mid && j < hi) buffer[k++] = less(items[j], items[i]) ? std::move(items[j++]) : std::move(items[i++]);
    while (i < mid) buffer[k++] = std::move(items[i++]);
    while (j < hi) buffer[k++] = std::move(items[j++]);
    for (std::size_t m = lo; m < hi; ++m) items[m] = std::move(buffer[m]);
}

}  // namespace detail

template <class T, class Less>
void stable_sort_small_first(std::vector<T>& items, Less less) {
    if (items.size() <= 20) {
        for (std::size_t i = 1; i < items.size(); ++i) {
            for (std::size_t j = i; j > 0 && less(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
        }
        return;
    }
    std::vector<T> buffer(items.size());
    detail::merge_sort(items, buffer, 0, items.size(), less);
}

}  // namespace murkline
