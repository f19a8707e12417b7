#pragma once
// The data URL form of images shown to the page, and the one way a new image
// enters the session.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/pixmap.hpp"
#include "common/result.hpp"
#include "state/session_state.hpp"

namespace murkline::app {

// Standard Base64 alphabet with "=" padding, no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// "data:image/png;base64,{}" around the given PNG file bytes.
std::string png_bytes_data_url(std::span<const std::uint8_t> png);

// PNG bytes of the image; the error is the export error's text
// ("encode failed: {}").
murkline::Result<std::vector<std::uint8_t>> encode_png_bytes(const RgbPixmap& image);

// The PNG data URL of the image, or the export error's text.
murkline::Result<std::string> png_data_url(const RgbPixmap& image);

// With the session lock held: the next revision, the new image, its source
// path (none for pasted and captured images) and an empty OCR cache. The
// prepared export and the mapping stay. Returns the new revision.
std::uint64_t store_new_image(SessionState& session, RgbPixmap image, std::optional<std::string> source_path);

}  // namespace murkline::app
