#pragma once
// Writing a file so that it changes in one step: a temporary sibling is
// written in full, flushed to disk and renamed over the target. Anyone who
// opens the target sees its old content or the whole new content; a failure
// leaves the target as it was and no temporary file behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "common/result.hpp"

namespace murkline {

inline constexpr std::size_t kTempNameAttempts = 65536;

// The path between double quotes, with backslashes and double quotes escaped
// and control characters written as \t, \r, \n or \u{hex}.
std::string quote_path(const std::filesystem::path& path);

// Missing parent directories are created. The temporary file ".tmp" + 6
// random letters and digits is private to the user (mode 0600) until it
// becomes the target, which then gets the usual mode (0666 less the umask).
// A read-only target or a directory in the way is refused.
Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The same with the temporary names taken from `next_name` (each call one
// complete file name).
Status write_atomic_with_names(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                               const std::function<std::string()>& next_name);

}  // namespace murkline
