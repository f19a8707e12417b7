#pragma once
// One call of the page, as the shell (or the headless driver) hands it to the
// dispatcher, and the one answer it gets.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/calling_window.hpp"
#include "records/json.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

// A raw byte body instead of JSON arguments; every command that takes JSON
// arguments refuses it.
struct RawBody {
    std::vector<std::uint8_t> bytes;
};

using CallArguments = std::variant<Json, RawBody>;

struct CommandAnswer {
    bool ok = false;   // resolve (true) or reject (false)
    std::string json;  // compact JSON: the value, or a JSON string holding the message
    bool operator==(const CommandAnswer&) const = default;
};

struct CommandCall {
    std::string name;
    CallArguments arguments = Json::object();
    CallingWindow* window = nullptr;  // none: the caller is not a window's own web view
    AppState* state = nullptr;        // none: no application state is registered
    std::function<void(CommandAnswer)> answer;  // called exactly once for every accepted call
    // Whether the caller may write a file at the path (export_image,
    // write_text_file); none: any path (the headless driver).
    std::function<bool(const std::string& path)> may_write;
};

// The refusal of a write to a path the caller may not write.
inline constexpr std::string_view kPathNotChosen =
    "Murkline writes only to a file chosen in its save dialog; choose the file again";

// Runs the named command. False when the name is none of the table's (byte
// for byte); the call is then not answered and the shell answers "not found".
bool dispatch_command(CommandCall call);

// The table's command names, in table order.
const std::vector<std::string_view>& command_names();

// Dispatches and hands back the answer; none when the name is unknown.
std::optional<CommandAnswer> call_command(std::string name, CallArguments arguments, AppState* state,
                                          CallingWindow* window = nullptr,
                                          std::function<bool(const std::string& path)> may_write = nullptr);

}  // namespace murkline::app
