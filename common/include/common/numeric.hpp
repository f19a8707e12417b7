#pragma once
// Float-to-integer conversions used throughout the core and the OCR engine:
// truncation toward zero, saturating at the target's bounds, NaN gives 0.
// "Rounding" means halves away from zero (std::round), then the same clamp.

#include <cmath>
#include <concepts>
#include <limits>

namespace murkline {

template <std::integral T, std::floating_point F>
constexpr T saturating_cast(F value) {
    if (std::isnan(value)) return 0;
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    if (value <= static_cast<F>(lo)) return lo;
    // static_cast<F>(hi) may round up past hi (e.g. 2^63 for int64), so compare with >=.
    if (value >= static_cast<F>(hi)) return hi;
    return static_cast<T>(value);
}

template <std::integral T, std::floating_point F>
T saturating_round(F value) {
    return saturating_cast<T>(std::round(value));
}

}  // namespace murkline
