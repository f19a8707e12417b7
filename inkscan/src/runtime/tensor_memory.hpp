#pragma once
// The allocator of the engine's tensors: large ones share the inference
// runtime's huge-page regions (see runtime_memory.hpp), small ones use the
// heap. Sanitizer builds use the heap for all, so that every access stays
// checked.

#include <cstddef>
#include <memory>
#include <new>

#include "runtime/runtime_memory.hpp"

namespace inkscan {

template <class T>
struct TensorAllocator {
    using value_type = T;

    TensorAllocator() = default;
    template <class U>
    TensorAllocator(const TensorAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
#if !defined(__SANITIZE_ADDRESS__)
        if (n * sizeof(T) >= large_block_bytes) {
            void* block = allocate_large_block(n * sizeof(T));
            if (block == nullptr) throw std::bad_alloc();
            return static_cast<T*>(block);
        }
#endif
        return std::allocator<T>{}.allocate(n);
    }

    void deallocate(T* p, std::size_t n) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
        if (n * sizeof(T) >= large_block_bytes) {
            free_large_block(p);
            return;
        }
#endif
        std::allocator<T>{}.deallocate(p, n);
    }

    template <class U>
    bool operator==(const TensorAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace inkscan
