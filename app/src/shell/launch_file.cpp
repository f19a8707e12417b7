#include "launch_file.hpp"

#include <sys/stat.h>

namespace murkline::app {

std::optional<std::string> first_file_argument(std::span<const std::string> args) {
    if (args.empty()) return std::nullopt;
    for (const std::string& arg : args.subspan(1)) {
        if (arg.starts_with('-')) continue;
        // An empty name or one with an embedded NUL names nothing.
        if (arg.empty() || arg.find('\0') != std::string::npos) continue;
        struct stat info {};
        if (::stat(arg.c_str(), &info) != 0) continue;
        // Only regular files: a directory is skipped, and so is a FIFO or a
        // device, which would block or never end when the page opens it.
        if (!S_ISREG(info.st_mode)) continue;
        return arg;
    }
    return std::nullopt;
}

}  // namespace murkline::app
