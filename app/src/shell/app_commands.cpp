#include "app_commands.hpp"

#include <string_view>

#include "commands/command_call.hpp"
#include "records/json.hpp"

namespace murkline::app {
namespace {

bool is_command_name(std::string_view name) {
    for (std::string_view known : command_names()) {
        if (known == name) return true;
    }
    return false;
}

}  // namespace

std::optional<BridgeAnswer> run_page_command(AppState& state, CallingWindow* window, SaveDialogPaths& save_paths,
                                             const std::string& name, const std::string& args_text) {
    auto args = parse_json(args_text);
    if (!args) {
        if (!is_command_name(name)) return std::nullopt;
        return BridgeAnswer{false, "invalid args for command " + name + ": " + args.error()};
    }
    auto answer = call_command(name, std::move(args.value()), &state, window,
                               [&save_paths](const std::string& path) { return save_paths.take(path); });
    if (!answer) return std::nullopt;
    if (answer->ok) return BridgeAnswer{true, answer->json};
    // A refusal carries its message as a JSON string.
    auto message = parse_json(answer->json);
    if (message && message->is_string()) return BridgeAnswer{false, message->get<std::string>()};
    return BridgeAnswer{false, answer->json};
}

}  // namespace murkline::app
