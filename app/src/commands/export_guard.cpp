#include "commands/export_guard.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <system_error>
#include <vector>

namespace murkline::app {

namespace fs = std::filesystem;

namespace {

// As many links as the system follows in one path before it gives up.
constexpr int kMaxLinks = 40;

std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const fs::path& part : p) {
        const std::string text = part.string();
        if (text.empty() || text == ".") continue;
        out.push_back(text);
    }
    return out;
}

// The components still to walk, root and "." left out.
void push_front_components(std::deque<std::string>& pending, const fs::path& p) {
    const std::vector<std::string> parts = components(p.relative_path());
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

std::optional<std::string> read_link(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return std::nullopt;
    return target.native();
}

}  // namespace

bool same_path_lexically(const fs::path& a, const fs::path& b) {
    return a.is_absolute() == b.is_absolute() && components(a) == components(b);
}

std::optional<fs::path> resolve_as_written(const fs::path& path) {
    std::error_code ec;
    // The current directory as the system keeps it: absolute and free of links.
    fs::path resolved = path.is_absolute() ? fs::path("/") : fs::current_path(ec);
    if (ec) return std::nullopt;
    std::deque<std::string> pending;
    push_front_components(pending, path);
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == "..") {
            // `resolved` holds no link, so its parent is the real one, also for
            // a directory that is yet to be made.
            resolved = resolved.parent_path();
            continue;
        }
        fs::path next = resolved / part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return std::nullopt;
            const std::optional<std::string> target = read_link(next);
            if (!target) return std::nullopt;
            const fs::path link_target(*target);
            if (link_target.is_absolute()) resolved = "/";
            push_front_components(pending, link_target);
            continue;
        }
        resolved = std::move(next);
    }
    return resolved;
}

bool would_overwrite_source(const fs::path& out_path, const fs::path& source_path) {
    if (same_path_lexically(out_path, source_path)) return true;
    const std::optional<fs::path> reached = resolve_as_written(out_path);
    if (!reached) return false;
    struct stat out {};
    struct stat source {};
    if (::stat(reached->c_str(), &out) != 0 || ::stat(source_path.c_str(), &source) != 0) return false;
    return out.st_dev == source.st_dev && out.st_ino == source.st_ino;
}

}  // namespace murkline::app
