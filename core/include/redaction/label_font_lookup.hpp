#pragma once
// Where the label font comes from: the font installed beside the program, else
// the same file in the source tree, else well-known system font paths. The
// font is read and parsed afresh for every burn; nothing is cached.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "redaction/label_font.hpp"

namespace murkline {

inline constexpr std::string_view kLabelFontAsset = "assets/DejaVuSansMono.ttf";

// The system paths tried, in order, after the asset.
std::span<const std::filesystem::path> system_label_font_paths();

// The source tree the program was built from; assets are looked for there
// when the resource directory has none.
const std::filesystem::path& development_asset_base();

// The existing path of an asset-relative path: under the resource directory
// when one is given and the path exists there, else under `development_base`.
// A directory counts as existing; links are followed.
std::optional<std::filesystem::path> resolve_asset_path(
    const std::optional<std::filesystem::path>& resource_dir,
    const std::filesystem::path& development_base, const std::filesystem::path& relative);

// The first candidate that can be read and parsed: the resolved asset, then
// each of `system_paths`. A missing, empty or malformed candidate is skipped.
std::optional<LabelFont> find_label_font(const std::optional<std::filesystem::path>& resource_dir,
                                         const std::filesystem::path& development_base,
                                         std::span<const std::filesystem::path> system_paths);

// The lookup the burn commands use: the compiled-in development base and the
// system paths above.
std::optional<LabelFont> load_label_font(const std::optional<std::filesystem::path>& resource_dir);

}  // namespace murkline
