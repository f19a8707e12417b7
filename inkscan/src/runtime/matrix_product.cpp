#include "runtime/matrix_product.hpp"

#include <algorithm>
#include <cstddef>

namespace inkscan {

// Row by row: each of a's entries scales one row of b into the output row,
// a contiguous multiply-add the compiler vectorises.
__attribute__((target_clones("avx2", "default")))
void multiply_matrices(const float* __restrict a, const float* __restrict b, float* __restrict out, int m, int n,
                       int k) {
    for (int i = 0; i < m; ++i) {
        float* __restrict row = out + static_cast<std::size_t>(i) * k;
        std::fill(row, row + k, 0.0f);
        const float* __restrict a_row = a + static_cast<std::size_t>(i) * n;
        for (int p = 0; p < n; ++p) {
            const float scale = a_row[p];
            const float* __restrict b_row = b + static_cast<std::size_t>(p) * k;
            for (int j = 0; j < k; ++j) row[j] += scale * b_row[j];
        }
    }
}

}  // namespace inkscan
