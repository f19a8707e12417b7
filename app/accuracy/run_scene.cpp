/*
 * Drives one scene through the command layer: open_image yields a revision, then for each profile
 * analyze returns regions, prepare_export burns them, the burned pixels are copied out of the
 * session under its lock and finish_export releases the snapshot. The first profile also captures
 * the original image, the session's OCR lines and the analyze time. Any failing command ends the
 * scene with its error.
 */
#include "run_scene.hpp"

#include <chrono>

#include "commands/command_call.hpp"
#include "records/json.hpp"

namespace murkline::accuracy {

namespace {

using app::Json;

// Tells apart an unknown command, an answer that is not JSON and a failed command, whose message
// is the JSON string or else the raw answer.
Result<Json> call(app::AppState& state, const std::string& name, Json args) {
    auto answer = app::call_command(name, std::move(args), &state);
    if (!answer) return make_error("no command " + name);
    auto parsed = app::parse_json(answer->json);
    if (!parsed) return make_error(name + ": unreadable answer: " + parsed.error());
    if (!answer->ok) {
        return make_error(name + ": " + (parsed->is_string() ? parsed->get<std::string>() : answer->json));
    }
    return std::move(parsed).value();
}

}  // namespace

Result<SceneRun> run_scene(app::AppState& state, const Scene& scene, const std::vector<std::string>& profile_ids) {
    auto opened = call(state, "open_image", Json{{"path", scene.image_path.string()}});
    if (!opened) return make_error(opened.error());
    const std::uint64_t revision = opened->at("revision").get<std::uint64_t>();

    SceneRun run;
    for (const std::string& profile : profile_ids) {
        const auto started = std::chrono::steady_clock::now();
        auto regions = call(state, "analyze",
                            Json{{"revision", revision}, {"profileId", profile}, {"allowlist", Json::array()}});
        if (!regions) return make_error(regions.error());
        // Only the first profile's analyze is timed.
        if (run.burns.empty()) {
            run.analyze_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        const std::size_t count = regions->size();
        auto prepared = call(state, "prepare_export", Json{{"revision", revision}, {"regions", std::move(*regions)}});
        if (!prepared) return make_error(prepared.error());
        const std::string snapshot = prepared->at("id").get<std::string>();
        ProfileBurn burn{profile, {}, count};
        {
            auto session = state.session.lock();
            // The session's export must carry the id just returned, and an image must be open,
            // before pixels are copied.
            if (!session->prepared_export || session->prepared_export->id != snapshot || !session->image) {
                return make_error("prepare_export left no prepared export");
            }
            burn.burned = session->prepared_export->image;
            if (run.burns.empty()) {
                run.original = *session->image;
                if (session->ocr_cache) run.ocr = session->ocr_cache->lines;
            }
        }
        auto finished = call(state, "finish_export", Json{{"snapshotId", snapshot}});
        if (!finished) return make_error(finished.error());
        run.burns.push_back(std::move(burn));
    }
    // Checked after all profiles; with no profile ids the original stays empty and fails here
    // unless the truth is 0 by 0.
    if (run.original.width != scene.width || run.original.height != scene.height) {
        return make_error(scene.name + ": the image is not the size its ground truth gives");
    }
    return run;
}

}  // namespace murkline::accuracy
