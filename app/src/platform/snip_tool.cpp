/*
 * Starts the first screenshot tool from a fixed table that is found on PATH, with that tool's
 * fixed arguments, and stdin and stdout sent to /dev/null. The ids of started tools are kept in a
 * list guarded by a mutex and are reaped without blocking on each call, so finished tools do not
 * stay as zombies. snip_tool_running asks process_list whether any process carries one of the
 * table's names.
 */
#include "platform/snip_tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "platform/process_list.hpp"

extern char** environ;

namespace murkline::app {

namespace {

const std::vector<SnipToolCommand>& tool_table() {
    // The table's order is the order in which open_snip_tool tries the tools.
    static const std::vector<SnipToolCommand> tools = {
        {"gnome-screenshot", {"-a", "-c"}},
        {"spectacle", {"-r", "-b", "-c", "-n"}},
        {"xfce4-screenshooter", {"-r", "-c"}},
        {"mate-screenshot", {"-a", "-c"}},
    };
    return tools;
}

std::mutex children_mutex;
// Ids of spawned tools that have not yet been reaped. Access it only while holding children_mutex.
std::vector<pid_t> children;

void reap_children() {
    std::lock_guard lock(children_mutex);
    // A result of 0 means still running. A pid (exited and now reaped) or -1 (error) drops the
    // entry.
    std::erase_if(children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

std::span<const SnipToolCommand> known_snip_tools() { return tool_table(); }

std::string find_on_path(std::string_view program, std::string_view path_variable) {
    std::size_t start = 0;
    // Using <= means a trailing colon still yields an empty final entry. "/usr/bin::/bin" tries
    // /usr/bin, then ".", then /bin.
    while (start <= path_variable.size()) {
        std::size_t end = path_variable.find(':', start);
        if (end == std::string_view::npos) end = path_variable.size();
        std::string dir(path_variable.substr(start, end - start));
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + std::string(program);
        // A directory is "executable" to access(); only a file can be started.
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

Status open_snip_tool() {
    reap_children();
    const char* path = std::getenv("PATH");
    for (const SnipToolCommand& tool : tool_table()) {
        // When PATH is unset, "/usr/bin:/bin" is searched instead.
        const std::string executable = find_on_path(tool.program, path ? path : "/usr/bin:/bin");
        if (executable.empty()) continue;
        std::vector<std::string> args{executable};
        for (std::string_view a : tool.arguments) args.emplace_back(a);
        std::vector<char*> argv;
        // argv points into the strings in `args`, which must stay alive until posix_spawn returns.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only stdin and stdout are redirected; stderr is inherited.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // If the spawn fails, the loop moves on to the next tool in the table.
        if (rc == 0) {
            std::lock_guard lock(children_mutex);
            children.push_back(pid);
            return ok_status();
        }
    }
    // Reached when no tool is found or every spawn failed.
    return make_error(std::string(kSnipToolMessage));
}

bool snip_tool_running() {
    reap_children();
    std::vector<std::string_view> names;
    for (const SnipToolCommand& tool : tool_table()) names.push_back(tool.program);
    // Any process with one of these names counts, including ones this program did not start.
    return any_process_named(names);
}

}  // namespace murkline::app
