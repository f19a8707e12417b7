#pragma once
// The page's files, compiled into the program at build time (the table is
// generated from ui/ by tools/embed-files.cmake).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace murkline::app {

struct EmbeddedFile {
    std::string_view path;  // relative to ui/, '/' separated, e.g. "i18n/ja.json"
    std::span<const unsigned char> bytes;
};

std::span<const EmbeddedFile> embedded_ui_files();

// The file with exactly this relative path, if the table has it.
std::optional<EmbeddedFile> find_embedded_file(std::span<const EmbeddedFile> files, std::string_view path);

// The Content-Type the page is served with, by the file name's extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace murkline::app
