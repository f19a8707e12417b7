#pragma once
// A constant built on first use, under a one-time guard, and read-only
// afterwards; any thread may read it.

#include <mutex>
#include <optional>

namespace murkline {

template <class T>
class BuiltOnce {
public:
    using Builder = T (*)();
    constexpr explicit BuiltOnce(Builder builder) : builder_(builder) {}
    BuiltOnce(const BuiltOnce&) = delete;
    BuiltOnce& operator=(const BuiltOnce&) = delete;

    const T& get() const {
        std::call_once(once_, [this] { value_.emplace(builder_()); });
        return *value_;
    }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

private:
    Builder builder_;
    mutable std::once_flag once_;
    mutable std::optional<T> value_;
};

}  // namespace murkline
