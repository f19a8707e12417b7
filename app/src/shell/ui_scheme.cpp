#include "ui_scheme.hpp"

#include <libsoup/soup.h>

#include "shell_config.hpp"

namespace murkline::app {
namespace {

struct SchemeData {
    std::span<const EmbeddedFile> files;
};

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, const unsigned char* data,
            std::size_t size, std::string_view content_type) {
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, status, reason);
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

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<const SchemeData*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto file = resolve_ui_uri(scheme->files, uri != nullptr ? uri : "");
    if (!file) {
        static const unsigned char kNothing[] = {0};
        finish(request, 404, "Not Found", kNothing, 0, "text/plain; charset=utf-8");
        return;
    }
    finish(request, 200, "OK", file->bytes.data(), file->bytes.size(), mime_type_for(file->path));
}

}  // namespace

bool is_app_uri(std::string_view uri) {
    const std::string prefix = std::string(kUiOrigin) + "/";
    return uri.starts_with(prefix);
}

std::optional<EmbeddedFile> resolve_ui_uri(std::span<const EmbeddedFile> files, std::string_view uri) {
    if (!is_app_uri(uri)) return std::nullopt;
    std::string_view path = uri.substr(kUiOrigin.size() + 1);
    const std::size_t end = path.find_first_of("?#");
    if (end != std::string_view::npos) path = path.substr(0, end);
    if (path.empty()) path = kUiStartPage;
    return find_embedded_file(files, path);
}

void register_ui_scheme(WebKitWebContext* context, std::span<const EmbeddedFile> files) {
    const std::string scheme(kUiScheme);
    auto* data = new SchemeData{files};
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, data,
                                           [](gpointer p) { delete static_cast<SchemeData*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace murkline::app
