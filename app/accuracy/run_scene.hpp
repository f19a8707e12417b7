#pragma once
// Runs one corpus screen through the command layer as the page would: open
// the file, analyze it with each profile, burn the planned regions into a
// prepared export and release it again.

#include <string>
#include <vector>

#include "common/ocr_line.hpp"
#include "common/pixmap.hpp"
#include "common/result.hpp"
#include "corpus.hpp"
#include "state/app_state.hpp"

namespace murkline::accuracy {

struct ProfileBurn {
    std::string profile_id;
    RgbPixmap burned;  // the prepared export's pixels
    std::size_t regions = 0;
};

struct SceneRun {
    RgbPixmap original;        // the image as the session holds it
    std::vector<OcrLine> ocr;  // the session's OCR result
    std::vector<ProfileBurn> burns;  // one per profile, in the order asked
    double analyze_seconds = 0;      // the first analyze (OCR and planning)
};

// The state keeps its OCR engine between scenes, as a running program does.
Result<SceneRun> run_scene(app::AppState& state, const Scene& scene, const std::vector<std::string>& profile_ids);

}  // namespace murkline::accuracy
