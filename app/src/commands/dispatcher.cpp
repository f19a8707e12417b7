// The command table: each entry decodes its arguments in table order, runs
// its body and turns the body's value into JSON.
#include <array>

#include "commands/analyze.hpp"
#include "commands/arguments.hpp"
#include "commands/command_call.hpp"
#include "commands/image_intake.hpp"
#include "commands/model_location.hpp"
#include "commands/preview.hpp"
#include "commands/profile_commands.hpp"
#include "commands/session_commands.hpp"
#include "commands/tray_labels.hpp"

namespace murkline::app {
namespace {

using Outcome = murkline::Result<OrderedJson>;
using Handler = Outcome (*)(const ArgumentReader& args);

// Returns the decoded value or leaves the handler with the refusal.
#define MURKLINE_DECODE(var, expr)                                   \
    auto var##_decoded = (expr);                                     \
    if (!var##_decoded) return murkline::make_error(var##_decoded.error()); \
    auto& var = var##_decoded.value()

// Turns a body's result into the handler's outcome: an error passes through unchanged, and a value
// becomes OrderedJson through its own conversion.
template <class T>
Outcome record_outcome(murkline::Result<T> result) {
    if (!result) return murkline::make_error(result.error());
    return OrderedJson(result.value());
}

// For bodies that return only a status: success answers JSON null, and failure carries the
// status's error.
Outcome null_outcome(const murkline::Status& status) {
    if (!status) return murkline::make_error(status.error());
    return OrderedJson(nullptr);
}

// One table row: the exact name a call must match and the handler that decodes the arguments and
// runs the body.
struct Command {
    std::string_view name;
    Handler run;
};

// dispatch_command searches this table in order, and command_names lists it in the same order; the
// size 20 equals the number of rows, so adding a row means raising it.
const std::array<Command, 20> kCommands = {{
    {"open_image",
     [](const ArgumentReader& args) -> Outcome {
         // Arguments are decoded in the order written, so when several are wrong the first to fail
         // in this list gives the refusal, and the state is decoded last.
         MURKLINE_DECODE(path, args.text("path"));
         MURKLINE_DECODE(state, args.state());
         return record_outcome(open_image(*state, path));
     }},
    {"paste_image",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(state, args.state());
         return record_outcome(paste_image(*state));
     }},
    {"capture_screenshot",
     [](const ArgumentReader& args) -> Outcome {
         // Both the calling window and the state must decode before the capture runs.
         MURKLINE_DECODE(window, args.window());
         MURKLINE_DECODE(state, args.state());
         return record_outcome(capture_screenshot(*window, *state));
     }},
    {"analyze",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(revision, args.integer("revision"));
         MURKLINE_DECODE(profile_id, args.text("profileId"));
         MURKLINE_DECODE(allowlist, args.texts("allowlist"));
         MURKLINE_DECODE(state, args.state());
         // The body's error is passed on as it is; only a value is turned into JSON.
         auto regions = analyze(*state, revision, profile_id, allowlist);
         if (!regions) return murkline::make_error(regions.error());
         return OrderedJson(*regions);
     }},
    {"burn_preview",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(revision, args.integer("revision"));
         MURKLINE_DECODE(regions, args.regions("regions"));
         MURKLINE_DECODE(state, args.state());
         auto url = burn_preview(*state, revision, regions);
         if (!url) return murkline::make_error(url.error());
         return OrderedJson(*url);
     }},
    {"prepare_export",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(revision, args.integer("revision"));
         MURKLINE_DECODE(regions, args.regions("regions"));
         MURKLINE_DECODE(state, args.state());
         return record_outcome(prepare_export(*state, revision, regions));
     }},
    {"finish_export",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(snapshot_id, args.text("snapshotId"));
         MURKLINE_DECODE(state, args.state());
         // finish_export returns nothing, so once its arguments decode this command always answers
         // null.
         finish_export(*state, snapshot_id);
         return OrderedJson(nullptr);
     }},
    {"export_image",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(snapshot_id, args.text("snapshotId"));
         MURKLINE_DECODE(format, args.text("format"));
         MURKLINE_DECODE(quality, args.number("quality"));
         MURKLINE_DECODE(out_path, args.text("outPath"));
         MURKLINE_DECODE(state, args.state());
         // The write check runs only after every argument has decoded, so a malformed call is
         // refused for its arguments first; on refusal export_image is never called.
         if (!args.may_write(out_path)) return murkline::make_error(std::string(kPathNotChosen));
         return null_outcome(export_image(*state, snapshot_id, format, quality, out_path));
     }},
    {"copy_redacted",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(snapshot_id, args.text("snapshotId"));
         MURKLINE_DECODE(state, args.state());
         return null_outcome(copy_redacted(*state, snapshot_id));
     }},
    {"session_csv",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(state, args.state());
         return OrderedJson(session_csv(*state));
     }},
    {"session_clear",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(state, args.state());
         session_clear(*state);
         return OrderedJson(nullptr);
     }},
    {"write_text_file",
     [](const ArgumentReader& args) -> Outcome {
         // No application state is decoded here, unlike most commands; only the caller's write
         // check stands between the page and the path.
         MURKLINE_DECODE(path, args.text("path"));
         MURKLINE_DECODE(contents, args.text("contents"));
         // Same ordering as export_image: the path is judged after both arguments have decoded.
         if (!args.may_write(path)) return murkline::make_error(std::string(kPathNotChosen));
         return null_outcome(write_text_file(path, contents));
     }},
    {"relabel",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(value, args.text("value"));
         MURKLINE_DECODE(category, args.text("category"));
         MURKLINE_DECODE(state, args.state());
         auto label = relabel(*state, value, category);
         if (!label) return murkline::make_error(label.error());
         return OrderedJson(*label);
     }},
    {"ocr_ready",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(state, args.state());
         return OrderedJson(ocr_ready(*state));
     }},
    {"profiles", [](const ArgumentReader&) -> Outcome { return OrderedJson(profiles()); }},
    {"detectors_for_profile",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(profile_id, args.text("profileId"));
         return OrderedJson(detectors_for_profile(profile_id));
     }},
    {"all_detector_ids", [](const ArgumentReader&) -> Outcome { return OrderedJson(all_detector_ids()); }},
    {"chrome_scrub_presets",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(state, args.state());
         auto presets = chrome_scrub_presets(*state);
         if (!presets) return murkline::make_error(presets.error());
         return OrderedJson(*presets);
     }},
    {"take_pending_open",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(state, args.state());
         auto path = take_pending_open(*state);
         // No pending path answers JSON null rather than an error.
         return path ? OrderedJson(*path) : OrderedJson(nullptr);
     }},
    {"set_tray_labels",
     [](const ArgumentReader& args) -> Outcome {
         MURKLINE_DECODE(labels, args.text_map("labels"));
         MURKLINE_DECODE(state, args.state());
         set_tray_labels(*state, labels);
         return OrderedJson(nullptr);
     }},
}};

#undef MURKLINE_DECODE

}  // namespace

// Linear scan for the first row whose name equals the call's name byte for byte; an unknown name
// returns false without calling the answer, leaving the reply to the shell.
bool dispatch_command(CommandCall call) {
    for (const Command& command : kCommands) {
        if (command.name != call.name) continue;
        const ArgumentReader args(call, command.name);
        Outcome outcome = command.run(args);
        CommandAnswer answer;
        answer.ok = outcome.ok();
        // Success sends the value's compact JSON; failure sends the error text encoded as a JSON
        // string, so a refusal such as kPathNotChosen reaches the page in quotes.
        answer.json = outcome.ok() ? to_compact_text(outcome.value()) : to_compact_text(OrderedJson(outcome.error()));
        // A call without an answer callback is still run and its answer discarded; the name counts
        // as found either way.
        if (call.answer) call.answer(std::move(answer));
        return true;
    }
    return false;
}

const std::vector<std::string_view>& command_names() {
    // Built once on first use; the views point at the table's string literals, which live for the
    // whole program.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const Command& command : kCommands) out.push_back(command.name);
        return out;
    }();
    return names;
}

// Synchronous wrapper: the answer callback writes into a local optional captured by reference,
// which holds a value only when the handler has answered before dispatch_command returns.
std::optional<CommandAnswer> call_command(std::string name, CallArguments arguments, AppState* state,
                                          CallingWindow* window, std::function<bool(const std::string& path)> may_write) {
    std::optional<CommandAnswer> answer;
    CommandCall call;
    call.name = std::move(name);
    call.arguments = std::move(arguments);
    call.state = state;
    call.window = window;
    call.may_write = std::move(may_write);
    call.answer = [&answer](CommandAnswer given) { answer = std::move(given); };
    // An unknown name gives none; otherwise the answer is whatever the callback stored above.
    if (!dispatch_command(std::move(call))) return std::nullopt;
    return answer;
}

}  // namespace murkline::app
