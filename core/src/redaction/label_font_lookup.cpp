/*
 * Finds the font for labels, trying in order one bundled asset and then a fixed list of system
 * font files. The asset path is taken under the optional resource directory when it exists there,
 * otherwise under a development base fixed at build time. The first candidate that loads and
 * passes LabelFont's checks wins; any failure, a missing file or an unusable font, moves on to the
 * next candidate, and nullopt comes back when none succeeds. find_label_font takes its bases and
 * list as parameters, and load_label_font supplies the built-in ones.
 */
#include "redaction/label_font_lookup.hpp"

#include <array>
#include <system_error>

namespace murkline {
namespace {

bool path_exists(const std::filesystem::path& path) {
    std::error_code ec;
    // An error while checking counts as not existing, so an unreadable location is skipped like a
    // missing one.
    const bool exists = std::filesystem::exists(path, ec);  // follows links
    return exists && !ec;
}

std::optional<LabelFont> try_load(const std::filesystem::path& path) {
    auto font = LabelFont::from_file(path);
    if (!font) return std::nullopt;
    // The error message is dropped; the caller only moves on to the next candidate.
    return std::move(font).value();
}

}  // namespace

std::span<const std::filesystem::path> system_label_font_paths() {
    // Tried in this order; the array is built once on first call and lives for the whole program.
    static const std::array<std::filesystem::path, 8> paths = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
        "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
        "/usr/share/fonts/liberation-mono/LiberationMono-Regular.ttf",
        "/usr/share/fonts/TTF/LiberationMono-Regular.ttf",
        "/System/Library/Fonts/Menlo.ttc",
        "/System/Library/Fonts/Monaco.ttf",
    };
    return paths;
}

const std::filesystem::path& development_asset_base() {
    // The base comes from a macro set at build time.
    static const std::filesystem::path base = MURKLINE_DEVELOPMENT_BASE;
    return base;
}

std::optional<std::filesystem::path> resolve_asset_path(
    const std::optional<std::filesystem::path>& resource_dir,
    const std::filesystem::path& development_base, const std::filesystem::path& relative) {
    if (resource_dir) {
        auto candidate = *resource_dir / relative;
        // An asset present under the resource directory wins, and the development base is not
        // checked.
        if (path_exists(candidate)) return candidate;
    }
    auto candidate = development_base / relative;
    if (path_exists(candidate)) return candidate;
    return std::nullopt;
}

std::optional<LabelFont> find_label_font(const std::optional<std::filesystem::path>& resource_dir,
                                         const std::filesystem::path& development_base,
                                         std::span<const std::filesystem::path> system_paths) {
    if (auto asset = resolve_asset_path(resource_dir, development_base, kLabelFontAsset)) {
        // If the chosen asset fails to load, the search moves to the system list; the development
        // copy is not tried as a second choice.
        if (auto font = try_load(*asset)) return font;
    }
    for (const auto& path : system_paths) {
        if (auto font = try_load(path)) return font;
    }
    return std::nullopt;
}

std::optional<LabelFont> load_label_font(const std::optional<std::filesystem::path>& resource_dir) {
    return find_label_font(resource_dir, development_asset_base(), system_label_font_paths());
}

}  // namespace murkline
