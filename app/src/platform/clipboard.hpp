#pragma once
// The system clipboard as the command layer sees it. The desktop shell gives
// the Linux implementation; tests use FakeClipboard.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace murkline::app {

// An image read from the clipboard: 8-bit RGBA, four bytes per pixel, top row
// first. The byte count is whatever the clipboard delivered; callers check it
// against width x height x 4 before they use the pixels.
struct ClipboardImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The image on the clipboard. Any failure (clipboard busy, no image,
    // unreadable data) is an error whose text callers do not show.
    virtual murkline::Result<ClipboardImage> read_image() = 0;

    // Replaces the clipboard's content by one image offered in two formats at
    // once: a PNG file and a BMP-style bitmap block (a 124-byte version-5
    // header followed by bottom-up BGRA rows). The error text is shown as is.
    virtual murkline::Status write_image(std::span<const std::uint8_t> png,
                                         std::span<const std::uint8_t> bitmap) = 0;

    // A number that changes every time the clipboard's content changes.
    virtual std::uint64_t sequence_number() = 0;
};

}  // namespace murkline::app
