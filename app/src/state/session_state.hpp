#pragma once
// The current image session: the image on screen, its revision, its OCR
// result, the session's pseudonyms and the export being prepared.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ocr_line.hpp"
#include "common/pixmap.hpp"
#include "redaction/session_mapping.hpp"

namespace murkline::app {

// The burned copy of the session image that export_image and copy_redacted
// write, addressed by its snapshot id.
struct PreparedExport {
    std::string id;  // lower-case hyphenated random version-4 UUID
    RgbPixmap image;
    std::optional<std::string> source_path;  // the session's source path when prepared
};

// The OCR result of the current image, read once per revision.
struct OcrCache {
    std::vector<OcrLine> lines;  // reading order
    double width = 0;
    double height = 0;
};

struct SessionState {
    std::optional<PreparedExport> prepared_export;
    std::optional<RgbPixmap> image;
    std::optional<std::string> source_path;
    std::optional<OcrCache> ocr_cache;
    SessionMapping mapping;
    // Starts at 0 and grows by one with every stored image, never otherwise.
    std::uint64_t revision = 0;
};

}  // namespace murkline::app
