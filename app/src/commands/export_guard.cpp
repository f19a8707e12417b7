#include "commands/export_guard.hpp"

#include <vector>

namespace murkline::app {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const fs::path& part : p) {
        const std::string text = part.string();
        if (text.empty() || text == ".") continue;
        out.push_back(text);
    }
    return out;
}

}  // namespace

bool same_path_lexically(const fs::path& a, const fs::path& b) {
    return a.is_absolute() == b.is_absolute() && components(a) == components(b);
}

bool would_overwrite_source(const fs::path& out_path, const fs::path& source_path) {
    if (same_path_lexically(out_path, source_path)) return true;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(out_path, ec);
    if (ec || !fs::exists(status)) return false;
    const fs::path out_canonical = fs::canonical(out_path, ec);
    if (ec) return false;
    const fs::path source_canonical = fs::canonical(source_path, ec);
    if (ec) return false;
    return out_canonical == source_canonical;
}

}  // namespace murkline::app
