#include "commands/launch_file.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "common/unicode_text.hpp"

namespace murkline::app {

std::optional<std::string> first_file_argument(std::span<const std::string> args) {
    if (args.empty()) return std::nullopt;
    for (const std::string& arg : args.subspan(1)) {
        if (arg.starts_with('-')) continue;
        // An empty name or one with an embedded NUL names nothing.
        if (arg.empty() || arg.find('\0') != std::string::npos) continue;
        if (!murkline::is_valid_utf8(arg)) continue;
        struct stat info {};
        if (::stat(arg.c_str(), &info) != 0) continue;
        // Only regular files: a directory is skipped, and so is a FIFO or a
        // device, which would block or never end when the page opens it.
        if (!S_ISREG(info.st_mode)) continue;
        return arg;
    }
    return std::nullopt;
}

std::vector<std::string> arguments_from(std::span<const std::string> args, const std::string& working_dir) {
    std::vector<std::string> out(args.begin(), args.end());
    const std::filesystem::path base(working_dir);
    if (!base.is_absolute()) return out;
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i].empty() || out[i].starts_with('-') || out[i].starts_with('/')) continue;
        out[i] = (base / out[i]).string();
    }
    return out;
}

}  // namespace murkline::app
