#pragma once
// Whether an export path names the image's own source file.

#include <filesystem>

namespace murkline::app {

// Equal as paths, component by component: doubled and trailing separators and
// "." components do not matter, letter case does. ".." is not resolved here.
bool same_path_lexically(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `out_path` equals `source_path` lexically or, when something
// exists at `out_path`, when both canonicalise to the same path (links,
// "..", relative spellings). A failed canonicalisation refuses nothing.
bool would_overwrite_source(const std::filesystem::path& out_path, const std::filesystem::path& source_path);

}  // namespace murkline::app
