#pragma once
// Writing a file so that it changes in one step: a temporary file in the
// target's directory is written in full, flushed to disk and then put in
// place of the target. Anyone who opens the target sees its old content or
// the whole new content; a failure leaves the target as it was and no
// temporary file behind.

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

// How the temporary file is made.
enum class TemporaryFile {
    // A file without a name (O_TMPFILE) where the file system offers one, so
    // that a process killed while writing leaves nothing behind; it is given
    // a name only once it is complete. Elsewhere the named sibling below.
    unnamed,
    // A sibling ".tmp" + 6 letters and digits, private to the user (mode
    // 0600) until it becomes the target.
    named,
};

// Missing parent directories are created. A file that is replaced keeps its
// permission bits (and its owner and group where the system allows; where
// the group cannot be kept, the group gets no rights); a new file gets the
// usual mode, 0666 less the umask. A read-only target, or a directory in the
// way (also through a symbolic link), is refused.
Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The same with the temporary names taken from `next_name` (each call one
// complete file name) and the kind of temporary file chosen by the caller.
// Error texts name the temporary file by the name it has or would get.
Status write_atomic_with_names(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                               const std::function<std::string()>& next_name,
                               TemporaryFile kind = TemporaryFile::named);

}  // namespace murkline
