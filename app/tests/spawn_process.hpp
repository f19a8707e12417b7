#pragma once
// Starts a program for a test with exactly the given arguments and
// environment; the caller waits for it.

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace murkline::app::testing {

// `argv[0]` is the program's path; -1 when it cannot be started.
inline pid_t spawn_process(std::vector<std::string> argv, std::vector<std::string> env) {
    if (argv.empty()) return -1;
    std::vector<char*> argv_ptrs, env_ptrs;
    for (auto& a : argv) argv_ptrs.push_back(a.data());
    argv_ptrs.push_back(nullptr);
    for (auto& e : env) env_ptrs.push_back(e.data());
    env_ptrs.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, argv_ptrs.data(), env_ptrs.data()) != 0) return -1;
    return pid;
}

}  // namespace murkline::app::testing
