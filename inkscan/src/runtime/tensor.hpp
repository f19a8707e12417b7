#pragma once
// A dense float tensor in row-major order: the one currency between the OCR
// engine's stages and the inference runtime.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/tensor_memory.hpp"

namespace inkscan {

using TensorData = std::vector<float, TensorAllocator<float>>;

struct Tensor {
    std::vector<int> shape;  // outermost axis first
    TensorData data;         // element_count(shape) values

    Tensor() = default;
    Tensor(std::vector<int> dims, float fill = 0.0f)
        : shape(std::move(dims)), data(element_count(shape), fill) {}
    Tensor(std::vector<int> dims, TensorData values)
        : shape(std::move(dims)), data(std::move(values)) {}
    Tensor(std::vector<int> dims, const std::vector<float>& values)
        : shape(std::move(dims)), data(values.begin(), values.end()) {}

    // Product of the dimensions; 0 when any dimension is 0 or negative.
    static std::size_t element_count(const std::vector<int>& dims) {
        std::size_t n = 1;
        for (int d : dims) {
            if (d <= 0) return 0;
            n *= static_cast<std::size_t>(d);
        }
        return n;
    }

    std::size_t size() const { return data.size(); }
    int dim(std::size_t axis) const { return axis < shape.size() ? shape[axis] : 0; }
    // True when `data` holds exactly as many values as `shape` calls for.
    bool consistent() const { return data.size() == element_count(shape); }
};

}  // namespace inkscan
