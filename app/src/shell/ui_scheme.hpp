#pragma once
// Serves the embedded page files from murkline://app/ with their MIME types
// and the content security policy. Nothing else answers on that scheme.

#include <webkit2/webkit2.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "embedded_files.hpp"

namespace murkline::app {

// The embedded file a murkline:// URI names: only the app origin, the path
// matched exactly ("/" meaning the start page), query and fragment ignored.
std::optional<EmbeddedFile> resolve_ui_uri(std::span<const EmbeddedFile> files, std::string_view uri);

// Whether a navigation to `uri` stays inside the page's origin.
bool is_app_uri(std::string_view uri);

// Registers the scheme on `context`; the table must outlive the context.
void register_ui_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> files);

}  // namespace murkline::app
