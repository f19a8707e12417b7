#include "app_commands.hpp"

#include <optional>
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

// The commands that write a file, each with the kind of save dialog answer
// its path must come from.
struct FileWrite {
    std::string_view command;
    SaveKind kind;
};
constexpr FileWrite kFileWrites[] = {
    {"export_image", SaveKind::image},
    {"write_text_file", SaveKind::text},
};

std::optional<SaveKind> write_kind(std::string_view name) {
    for (const FileWrite& write : kFileWrites) {
        if (write.command == name) return write.kind;
    }
    return std::nullopt;
}

}  // namespace

std::optional<BridgeAnswer> run_page_command(AppState& state, CallingWindow* window, SaveDialogPaths& save_paths,
                                             const std::string& name, const std::string& args_text) {
    auto args = parse_json(args_text);
    if (!args) {
        if (!is_command_name(name)) return std::nullopt;
        return BridgeAnswer{false, "invalid args for command " + name + ": " + args.error()};
    }
    // The grant is looked at before the write and used up only once the
    // write has succeeded. Commands run one at a time, so no other write can
    // use the same grant in between.
    const std::optional<SaveKind> kind = write_kind(name);
    std::optional<std::string> allowed;
    auto may_write = [&](const std::string& path) {
        if (!kind || !save_paths.allows(path, *kind)) return false;
        allowed = path;
        return true;
    };
    auto answer = call_command(name, std::move(args.value()), &state, window, may_write);
    if (!answer) return std::nullopt;
    if (answer->ok && allowed) save_paths.spend(*allowed, *kind);
    if (answer->ok) return BridgeAnswer{true, answer->json};
    // A refusal carries its message as a JSON string.
    auto message = parse_json(answer->json);
    if (message && message->is_string()) return BridgeAnswer{false, message->get<std::string>()};
    return BridgeAnswer{false, answer->json};
}

}  // namespace murkline::app
