#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace murkline::app {

// The launch-file rule: from an argument list whose first element is the
// program path, the first later argument that does not start with "-" and
// names a regular file (metadata read with links followed; directories,
// FIFOs, devices and dangling links are skipped). Used for the program's own
// command line, for every command line a later launch hands over, and for the
// headless driver's.
// Arguments that are not valid UTF-8 are skipped too: the path could not
// reach the page intact.
std::optional<std::string> first_file_argument(std::span<const std::string> args);

// A later launch's arguments as the running instance must read them: every
// relative non-option argument after the program path joined to the later
// launch's working directory (when that is absolute), so a name typed in
// another directory names the same file here.
std::vector<std::string> arguments_from(std::span<const std::string> args, const std::string& working_dir);

}  // namespace murkline::app
