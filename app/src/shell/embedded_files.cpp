/*
 * Looks up an embedded file by exact path with a linear scan, and picks a Content-Type from a
 * fixed extension table, falling back to application/octet-stream.
 */
#include "embedded_files.hpp"

#include <array>
#include <utility>

namespace murkline::app {

std::optional<EmbeddedFile> find_embedded_file(std::span<const EmbeddedFile> files, std::string_view path) {
    for (const EmbeddedFile& file : files) {
        if (file.path == path) return file;
    }
    return std::nullopt;
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".jpg", "image/jpeg"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // The extension runs from the last dot of the last path component, and a leading dot does not
    // count. "ui/app.min.js" gives ".js" and text/javascript; "a/.css" and "README" give
    // octet-stream. Matching is case-sensitive, so ".PNG" is not found.
    if (dot != std::string_view::npos && dot > 0) {
        const std::string_view extension = name.substr(dot);
        for (const auto& [suffix, type] : kTypes) {
            if (extension == suffix) return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace murkline::app
