#pragma once
// A value or an error. Most failures are a plain English message, which is
// the default error; a few paths carry an error type of their own (the
// export error, a recognition batch's error) so that callers can tell its
// variants apart.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace murkline {

// An error on its way into a Result, told from a value of the same type.
template <class E>
struct Failure {
    E error;
};

// A failure reported as a message.
using Error = Failure<std::string>;

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<E> failure) : data_(std::in_place_index<1>, std::move(failure.error)) {}
    // An error of a type of its own cannot be mistaken for a value, so it
    // needs no wrapping.
    Result(E error)
        requires(!std::is_same_v<E, std::string> && !std::is_same_v<E, T>)
        : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<1>(data_); }

private:
    std::variant<T, E> data_;
};

// For operations that produce nothing but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace murkline
