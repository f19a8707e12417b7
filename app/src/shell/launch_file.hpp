#pragma once

#include <optional>
#include <span>
#include <string>

namespace murkline::app {

// The launch-file rule: from an argument list whose first element is the
// program path, the first later argument that does not start with "-" and
// names a regular file (metadata read with links followed; directories,
// FIFOs, devices and dangling links are skipped). Used for the program's own command line and for every command
// line a later launch hands over.
std::optional<std::string> first_file_argument(std::span<const std::string> args);

}  // namespace murkline::app
