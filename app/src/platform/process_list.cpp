/*
 * Finds out whether any running process has one of the given program names by scanning the numeric
 * entries of /proc. For each process it compares the base name of the exe link, then the program
 * taken from the command line. program_of_cmdline uses argv[0]'s base name, and for listed
 * interpreters it skips leading options and uses the script's base name. Any error while listing
 * /proc ends the scan with false.
 */
#include "platform/process_list.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace murkline::app {

namespace {

std::string_view base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only these exact base names count, so "python" or "bash5" are taken as programs themselves.
bool is_interpreter(std::string_view name) {
    static constexpr std::array<std::string_view, 7> names = {"sh", "bash", "dash", "zsh", "python3", "perl", "env"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool named(std::span<const std::string_view> names, std::string_view candidate) {
    // An empty candidate never matches, even if the list contains an empty name.
    return !candidate.empty() && std::find(names.begin(), names.end(), candidate) != names.end();
}

}  // namespace

// "python3\0-u\0/opt/x/tool.py\0" gives "tool.py". "sh\0-c\0" skips "-c", finds nothing after it
// and keeps "sh".
std::string program_of_cmdline(std::string_view cmdline) {
    const auto end0 = cmdline.find('\0');
    const std::string_view argv0 = cmdline.substr(0, end0);
    std::string_view program = base_name(argv0);
    if (is_interpreter(program) && end0 != std::string_view::npos) {
        std::string_view rest = cmdline.substr(end0 + 1);
        // Skip interpreter options such as "-e" to reach the script.
        while (!rest.empty() && rest.front() == '-') {
            const auto next = rest.find('\0');
            // When an option is the last field and has no terminating NUL, the interpreter's own
            // name is returned.
            if (next == std::string_view::npos) return std::string(program);
            rest = rest.substr(next + 1);
        }
        const std::string_view argv1 = rest.substr(0, rest.find('\0'));
        if (!argv1.empty()) program = base_name(argv1);
    }
    return std::string(program);
}

bool any_process_named(std::span<const std::string_view> program_names) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    if (ec) return false;
    // An error while moving to the next entry stops the scan with false.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const std::string pid = it->path().filename().string();
        // Entries such as "self" that are not all digits are not processes and are skipped.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
        std::error_code link_ec;
        // Reading the exe link can fail, for example for another user's process. The command line
        // is still checked.
        const fs::path exe = fs::read_symlink(it->path() / "exe", link_ec);
        if (!link_ec && named(program_names, base_name(exe.string()))) return true;
        std::ifstream in(it->path() / "cmdline", std::ios::binary);
        std::string cmdline;
        // Command lines are bounded by the kernel; read at most a page or two.
        cmdline.resize(8192);
        in.read(cmdline.data(), static_cast<std::streamsize>(cmdline.size()));
        // The buffer shrinks to what was read. Longer command lines are cut at 8192 bytes, which
        // still keeps argv[0].
        cmdline.resize(static_cast<std::size_t>(in.gcount()));
        if (named(program_names, program_of_cmdline(cmdline))) return true;
    }
    return false;
}

}  // namespace murkline::app
