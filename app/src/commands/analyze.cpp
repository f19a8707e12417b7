/*
 * Turns the current session image into planned regions for one profile. analyze first makes sure
 * the OCR service exists. Under the session lock it then checks the caller's revision and the
 * image, and runs OCR only when the session has no cached lines. It plans over those cached lines
 * with a registry built from the profile and the lowered allowlist. redaction_to_region then turns
 * each planned redaction into a region record.
 */
#include "commands/analyze.hpp"

#include <unordered_set>

#include "commands/model_location.hpp"
#include "detection/profiles.hpp"
#include "common/unicode_text.hpp"
#include "detection/registry.hpp"
#include "redaction/planner.hpp"

namespace murkline::app {
namespace {

constexpr double kPlanningPadding = 3.0;

std::string models_missing_message(const std::filesystem::path& dir) {
    return "OCR models not found in " + dir.string() + ". Download " + std::string(kDetectionModelFile) + " and " +
           std::string(kRecognitionModelFile) + " from " + std::string(kModelDownloadLocation) +
           " into that directory.";
}

// Builds the service when the state has none. A failure leaves it empty, so
// the next call tries again from the model directory.
murkline::Status ensure_ocr_service(AppState& state) {
    // The guard from lock() lives until return, so the emptiness check, the model file checks and
    // the build all happen while it is held.
    auto ocr = state.ocr.lock();
    if (*ocr) return murkline::ok_status();
    const std::filesystem::path dir = models_dir(state);
    // Both model files must be present before building; the message names the directory that was
    // searched and both file names.
    if (!model_file_exists(dir / kDetectionModelFile) || !model_file_exists(dir / kRecognitionModelFile)) {
        return murkline::make_error(models_missing_message(dir));
    }
    auto built = state.config.build_ocr_service(dir);
    if (!built) return murkline::make_error("OCR engine error: " + built.error());
    *ocr = std::move(built.value());
    return murkline::ok_status();
}

}  // namespace

RegionDto redaction_to_region(const Redaction& redaction) {
    RegionDto region;
    region.id = redaction.id.to_string();
    region.x = redaction.x;
    region.y = redaction.y;
    region.w = redaction.w;
    region.h = redaction.h;
    // Only solid and labeled styles report their own fill; every other style reports black
    // whatever fill is stored. Category and severity stay unset when the redaction has no kind or
    // severity.
    const bool has_fill = redaction.style == StyleKind::Solid || redaction.style == StyleKind::Labeled;
    region.style = StyleDto{std::string(style_word(redaction.style)),
                            std::string(fill_word(has_fill ? redaction.fill : Fill::Black))};
    region.label = redaction.label;
    region.value = redaction.value;
    if (redaction.kind) {
        region.category = std::string(kind_name(*redaction.kind));
        region.category_display = std::string(display_name(*redaction.kind));
    }
    if (redaction.severity) region.severity = std::string(severity_word(*redaction.severity));
    region.is_protected = redaction.is_protected;
    return region;
}

murkline::Result<std::vector<RegionDto>> analyze(AppState& state, std::uint64_t revision,
                                                 const std::string& profile_id,
                                                 const std::vector<std::string>& allowlist) {
    if (auto ready = ensure_ocr_service(state); !ready) return murkline::make_error(ready.error());

    auto session = state.session.lock();
    // A revision other than the session's current one is refused first, before the image check, so
    // a stale scan gets the retry message even when no image is loaded.
    if (revision != session->revision) return murkline::make_error(std::string(kImageChangedRetryScan));
    if (!session->image) return murkline::make_error(std::string(kNoImageLoaded));

    // OCR runs only when the session holds no cached lines; later calls reuse the cache with its
    // stored image width and height. The OCR lock is taken here while the session lock is still
    // held.
    if (!session->ocr_cache) {
        auto ocr = state.ocr.lock();
        if (!*ocr) return murkline::make_error("OCR engine error: the OCR service is not built");
        auto lines = (*ocr)->read(*session->image);
        if (!lines) return murkline::make_error("OCR engine error: " + lines.error());
        session->ocr_cache = OcrCache{std::move(lines.value()), static_cast<double>(session->image->width),
                                      static_cast<double>(session->image->height)};
    }

    const Profile profile = profile_by_id(profile_id);
    std::unordered_set<std::string> lowered;
    // Allowlist entries are compared in lower case; entries that lower to the same text collapse
    // into one set member.
    for (const std::string& entry : allowlist) lowered.insert(to_lower_full(entry));
    // The registry receives the negation of the profile's redact_private_ipv4 flag, and planning
    // uses the session's mapping.
    const RedactionPlanner planner{build_registry(std::move(lowered), !profile.redact_private_ipv4),
                                   kPlanningPadding};
    const std::vector<Redaction> redactions =
        plan_redactions(planner, session->ocr_cache->lines, profile, session->mapping);

    std::vector<RegionDto> regions;
    regions.reserve(redactions.size());
    for (const Redaction& redaction : redactions) regions.push_back(redaction_to_region(redaction));
    return regions;
}

}  // namespace murkline::app
