#include "shell_config.hpp"

namespace murkline::app {
namespace {

// A dark grey rounded tile with a bar across its middle whose left part is
// amber: the same mark as the page's brand line.
constexpr std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> make_icon() {
    std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> pixels{};
    constexpr int n = kWindowIconSize;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            std::uint8_t r = 0x3a, g = 0x3a, b = 0x3a, a = 0xff;
            const bool corner = (x == 0 || x == n - 1) && (y == 0 || y == n - 1);
            if (corner) a = 0;
            if (y >= 6 && y <= 9 && x >= 2 && x <= 13) {
                if (x <= 6) {
                    r = 0xf5, g = 0xa6, b = 0x23;  // amber
                } else {
                    r = 0x00, g = 0x00, b = 0x00;
                }
            }
            const int i = (y * n + x) * 4;
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = a;
        }
    }
    return pixels;
}

constexpr auto kIcon = make_icon();

}  // namespace

const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4>& window_icon_rgba() { return kIcon; }

}  // namespace murkline::app
