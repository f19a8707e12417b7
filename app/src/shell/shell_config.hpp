#pragma once
// The shell's compiled-in configuration: there is no configuration file at
// run time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace murkline::app {

inline constexpr std::string_view kProductName = "Murkline";
inline constexpr std::string_view kVersion = "1.1.1";
// Keys the single-instance lock and socket.
inline constexpr std::string_view kIdentifier = "com.murkline.app";

// The page's origin: every embedded file is served below it.
inline constexpr std::string_view kUiScheme = "murkline";
inline constexpr std::string_view kUiOrigin = "murkline://app";
inline constexpr std::string_view kUiStartPage = "index.html";

// The web view does not load a data URL image of more than about 60 MB; an
// image whose data URL would be longer than this is fetched from the page's
// origin instead.
inline constexpr std::size_t kMaxPageDataUrl = std::size_t{32} << 20;

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'";

// The web view's network proxy: an address nothing can listen on, so that
// no connection of the web view reaches anywhere (main_window.cpp).
inline constexpr const char* kNoNetworkProxy = "http://127.0.0.1:0";

struct WindowConfig {
    std::string_view label;
    std::string_view page;
    std::string_view title;
    int width;
    int height;
    int min_width;
    int min_height;
    std::uint32_t background_rgb;  // fully opaque
};

inline constexpr WindowConfig kMainWindow{
    .label = "main",
    .page = kUiStartPage,
    .title = "Murkline",
    .width = 1280,
    .height = 840,
    .min_width = 900,
    .min_height = 600,
    .background_rgb = 0x111111,
};

inline constexpr std::string_view kTrayId = "murkline";
inline constexpr std::string_view kTrayTooltip = "Murkline \u2014 destructive screenshot redaction";

// The default window icon, 16 x 16 RGBA, rows top to bottom. Also the tray
// icon's image.
inline constexpr int kWindowIconSize = 16;
const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4>& window_icon_rgba();

}  // namespace murkline::app
