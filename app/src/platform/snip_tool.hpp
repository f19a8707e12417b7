#pragma once
// The desktop's interactive area-screenshot tool, which lets the user pick a
// region and copies it to the clipboard. It plays the part of the system's
// snip overlay for screen capture.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace murkline::app {

struct SnipToolCommand {
    std::string_view program;  // looked up on PATH
    std::vector<std::string_view> arguments;
};

// Known tools in order of preference.
std::span<const SnipToolCommand> known_snip_tools();

// "Could not open the screen snip tool. ..." -- the page recognises it.
inline constexpr std::string_view kSnipToolMessage =
    "Could not open the screen snip tool. Capture with your desktop's screenshot tool, then paste into "
    "Murkline with Ctrl+V.";

// First executable of `program` in the colon-separated `path_variable`.
std::string find_on_path(std::string_view program, std::string_view path_variable);

// Starts the first known tool found on PATH (without a shell), detached from
// our standard streams. Fails with kSnipToolMessage when none can be started.
Status open_snip_tool();

// True while a process of any known tool exists. Also reaps tools we started.
bool snip_tool_running();

}  // namespace murkline::app
