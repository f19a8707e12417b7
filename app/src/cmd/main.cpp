// murkline-cmd: a headless driver of the command layer for tests and
// development. Reads one JSON object per line from standard input,
//     {"cmd": NAME, "args": {...}}
// runs it through the dispatcher with one application state for the whole
// run, and writes one line per call:
//     {"ok": VALUE} | {"err": MESSAGE} | {"not_found": NAME}
// The pending-open path comes from the arguments by the program's own
// launch-file rule (commands/launch_file.hpp). MURKLINE_RESOURCE_DIR, when
// set, is recorded as the resource directory (the directory that holds
// assets/).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands/command_call.hpp"
#include "commands/launch_file.hpp"
#include "records/json.hpp"
#include "state/app_state.hpp"

namespace {

using murkline::app::Json;
using murkline::app::OrderedJson;

std::string error_line(const std::string& message) {
    OrderedJson line = OrderedJson::object();
    line["err"] = message;
    return murkline::app::to_compact_text(line);
}

std::string answer_line(const std::string& request, murkline::app::AppState& state) {
    auto parsed = murkline::app::parse_json(request);
    if (!parsed) return error_line("invalid request: " + parsed.error());
    const Json& object = *parsed;
    if (!object.is_object()) return error_line("invalid request: not a JSON object");
    auto name = object.find("cmd");
    if (name == object.end() || !name->is_string()) return error_line("invalid request: no string \"cmd\"");
    Json arguments = Json::object();
    if (auto args = object.find("args"); args != object.end()) arguments = *args;

    auto answer = murkline::app::call_command(name->get<std::string>(), std::move(arguments), &state);
    if (!answer) {
        OrderedJson line = OrderedJson::object();
        line["not_found"] = name->get<std::string>();
        return murkline::app::to_compact_text(line);
    }
    return std::string(answer->ok ? "{\"ok\":" : "{\"err\":") + answer->json + "}";
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv, argv + argc);
    murkline::app::AppState state(murkline::app::default_app_config(), murkline::app::first_file_argument(arguments));
    if (const char* resource_dir = std::getenv("MURKLINE_RESOURCE_DIR"); resource_dir != nullptr) {
        *state.resource_dir.lock() = std::filesystem::path(resource_dir);
    }
    std::string request;
    while (std::getline(std::cin, request)) {
        if (request.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::cout << answer_line(request, state) << '\n' << std::flush;
    }
    return 0;
}
