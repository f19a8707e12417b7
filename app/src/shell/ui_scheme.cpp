/*
 * Answers the app's custom URI scheme inside WebKit: embedded page files first, then images the
 * commands left waiting, and 404 for anything else. register_ui_scheme puts the file table and the
 * image source in a heap SchemeData and gives WebKit a deleter for it. It also marks the scheme
 * secure and CORS-enabled. on_request resolves each request. Every answer, the 404 included, goes
 * through finish, which adds the content security policy, the content type, nosniff and no-store
 * headers.
 */
#include "ui_scheme.hpp"

#include <libsoup/soup.h>

#include "commands/image_store.hpp"
#include "shell_config.hpp"

namespace murkline::app {
namespace {

struct SchemeData {
    std::span<const EmbeddedFile> files;
    PageImageSource images;
};

// Takes over the caller's reference to stream and drops it once the request is finished, so
// callers pass a fresh stream and never touch it again.
void finish(WebKitURISchemeRequest* request, guint status, const char* reason, GInputStream* stream,
            std::size_t size, std::string_view content_type) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, status, reason);
    // A string_view need not end in a terminator, so the type and the policy are copied into
    // strings before they reach the C API.
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const std::string policy(kContentSecurityPolicy);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// The embedded files live as long as the program.
void finish_with_file(WebKitURISchemeRequest* request, const EmbeddedFile& file) {
    // The null destroy function means the stream never frees the bytes it points into, and nothing
    // is copied.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(file.bytes.data(), static_cast<gssize>(file.bytes.size()), nullptr);
    finish(request, 200, "OK", stream, file.bytes.size(), mime_type_for(file.path));
}

// The stream owns the image's bytes, which go when the web view has read them.
void finish_with_png(WebKitURISchemeRequest* request, PngBytes png) {
    // The size is read here because png is moved from on the next line.
    const std::size_t size = png->size();
    // A heap copy of the shared pointer keeps the vector alive. The GBytes free function deletes
    // that copy when the last reader lets go.
    auto* owner = new PngBytes(std::move(png));
    GBytes* bytes = g_bytes_new_with_free_func((*owner)->data(), size,
                                               [](gpointer held) { delete static_cast<PngBytes*>(held); }, owner);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference to the GBytes, so dropping ours leaves the stream as the
    // only owner.
    g_bytes_unref(bytes);
    finish(request, 200, "OK", stream, size, "image/png");
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<const SchemeData*>(data);
    const char* raw_uri = webkit_uri_scheme_request_get_uri(request);
    // A null URI becomes empty, which is not an app URI and so ends in the 404.
    const std::string_view uri = raw_uri != nullptr ? raw_uri : "";
    // Files are tried first, so an image address that also named an embedded file would be
    // answered with the file.
    if (auto file = resolve_ui_uri(scheme->files, uri)) return finish_with_file(request, *file);
    if (scheme->images && is_app_uri(uri)) {
        // The source takes the image out of the waiting state, so a second fetch of the same
        // address finds nothing and gets the 404.
        if (PngBytes png = scheme->images(uri)) return finish_with_png(request, std::move(png));
    }
    // An empty stream of size 0 carries the 404.
    finish(request, 404, "Not Found", g_memory_input_stream_new(), 0, "text/plain; charset=utf-8");
}

}  // namespace

bool is_app_uri(std::string_view uri) {
    const std::string prefix = std::string(kUiOrigin) + "/";
    return uri.starts_with(prefix);
}

std::optional<EmbeddedFile> resolve_ui_uri(std::span<const EmbeddedFile> files, std::string_view uri) {
    if (!is_app_uri(uri)) return std::nullopt;
    // Skips the origin and its slash; is_app_uri has already proved that they are there.
    std::string_view path = uri.substr(kUiOrigin.size() + 1);
    const std::size_t end = path.find_first_of("?#");
    // "a/b.js?v=2#top" becomes "a/b.js".
    if (end != std::string_view::npos) path = path.substr(0, end);
    if (path.empty()) path = kUiStartPage;
    return find_embedded_file(files, path);
}

PageImageSource page_images_of(AppState& state) {
    // Captures state by reference, so the state must outlive every copy of the returned function.
    return [&state](std::string_view uri) { return take_page_image(state, uri); };
}

PageImageRoute page_image_route() { return PageImageRoute{std::string(kUiOrigin), kMaxPageDataUrl}; }

void register_ui_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> files, PageImageSource images) {
    const std::string scheme(kUiScheme);
    // WebKit owns this from here on and calls the lambda below to delete it when it drops the
    // handler. Only the span is kept, not the files themselves.
    auto* data = new SchemeData{files, std::move(images)};
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, data,
                                           [](gpointer p) { delete static_cast<SchemeData*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure and CORS-enabled registration lets the page treat its own scheme like a secure origin
    // for fetches.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace murkline::app
