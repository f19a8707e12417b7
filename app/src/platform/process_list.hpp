#pragma once
// Which programs are running, read from /proc.

#include <span>
#include <string>
#include <string_view>

namespace murkline::app {

// True when a process runs one of `program_names` (base names such as
// "gnome-screenshot"): its executable, its argv[0], or -- for a script started
// through an interpreter -- the script named by argv[1]. Never fails; an
// unreadable /proc counts as no such process.
bool any_process_named(std::span<const std::string_view> program_names);

// The base name a command line names, following an interpreter to its script.
// `cmdline` is the NUL-separated contents of /proc/<pid>/cmdline.
std::string program_of_cmdline(std::string_view cmdline);

}  // namespace murkline::app
