#pragma once
// Whether an export path names the image's own source file.

#include <filesystem>
#include <optional>

namespace murkline::app {

// Equal as paths, component by component: doubled and trailing separators and
// "." components do not matter, letter case does. ".." is not resolved here.
bool same_path_lexically(const std::filesystem::path& a, const std::filesystem::path& b);

// The absolute path, free of links, "." and "..", that a write to `path`
// reaches once the write has created the missing directories on the way:
// links are followed as the system follows them, and ".." after a directory
// that does not exist yet leads back to that directory's parent. Nothing when
// the links go round in circles or the current directory cannot be read.
std::optional<std::filesystem::path> resolve_as_written(const std::filesystem::path& path);

// True when `out_path` equals `source_path` lexically or when a write to
// `out_path` would reach the source file itself: the same file, whether by
// links, "..", relative spellings or another hard link to it. Nothing is
// refused when either file cannot be examined.
bool would_overwrite_source(const std::filesystem::path& out_path, const std::filesystem::path& source_path);

}  // namespace murkline::app
