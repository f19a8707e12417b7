#pragma once
// The forms in which images are shown to the page (a data URL, or an address
// the page fetches once when a data URL would be too long for the web view),
// and the one way a new image enters the session.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/pixmap.hpp"
#include "common/result.hpp"
#include "state/app_state.hpp"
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

// What the page is given for a PNG: its data URL while that stays within the
// state's page-image route, otherwise the address the PNG waits under until
// the page fetches it, replacing the image of the same kind still waiting.
std::string page_image_url(AppState& state, PageImageKind kind, std::vector<std::uint8_t> png);
// The same for an image, encoded as PNG first; the error is the export
// error's text.
murkline::Result<std::string> page_image_url(AppState& state, PageImageKind kind, const RgbPixmap& image);

// The PNG waiting under exactly `address`, handed out once: the page fetches
// each address a single time, and nothing stays held after it has. None for
// any other text.
PngBytes take_page_image(AppState& state, std::string_view address);

// Forgets the image of `kind` if it still waits.
void drop_page_image(AppState& state, PageImageKind kind);

// With the session lock held: the next revision, the new image, its source
// path (none for pasted and captured images) and an empty OCR cache. The
// prepared export and the mapping stay. Returns the new revision.
std::uint64_t store_new_image(SessionState& session, RgbPixmap image, std::optional<std::string> source_path);

}  // namespace murkline::app
