#pragma once
// The product of two small row-major matrices. The recognition network's
// attention multiplies thousands of them per run (one per line and head);
// the runtime hands each to a reference BLAS on one thread.

namespace inkscan {

// out (m x k) = a (m x n) * b (n x k); out must not overlap a or b.
void multiply_matrices(const float* a, const float* b, float* out, int m, int n, int k);

}  // namespace inkscan
