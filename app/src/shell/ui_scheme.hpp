#pragma once
// Serves the embedded page files from murkline://app/ with their MIME types
// and the content security policy, and the shown images the commands hand the
// page by address. Nothing else answers on that scheme.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "embedded_files.hpp"
#include "state/app_state.hpp"
#include "state/page_images.hpp"

namespace murkline::app {

// The embedded file a murkline:// URI names: only the app origin, the path
// matched exactly ("/" meaning the start page), query and fragment ignored.
std::optional<EmbeddedFile> resolve_ui_uri(std::span<const EmbeddedFile> files, std::string_view uri);

// Whether a navigation to `uri` stays inside the page's origin.
bool is_app_uri(std::string_view uri);

// The PNG waiting under exactly `uri` for the page, taken so that it is
// served once; null when there is none.
using PageImageSource = std::function<PngBytes(std::string_view uri)>;

// The images the commands leave waiting in `state`, which must outlive the
// scheme.
PageImageSource page_images_of(AppState& state);

// Where the commands put images the web view would not load as data URLs.
PageImageRoute page_image_route();

// Registers the scheme on `context`; the table must outlive the context.
// Without `images` only the page files are served.
void register_ui_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> files,
                        PageImageSource images = nullptr);

}  // namespace murkline::app
