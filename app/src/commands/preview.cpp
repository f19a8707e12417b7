/*
 * Burns the page's regions into a copy of the session's current image, either as a preview data
 * URL or as a prepared export kept in the session until finish_export releases it. Both commands
 * hold the session lock for the whole burn, so the revision check, the image read and the stored
 * export all see one session.
 */
#include "commands/preview.hpp"

#include "commands/analyze.hpp"
#include "commands/asset_lookup.hpp"
#include "commands/image_store.hpp"
#include "commands/region_conversion.hpp"
#include "common/random.hpp"
#include "redaction/burn_engine.hpp"

namespace murkline::app {
namespace {

// Steps shared by both burning commands, with the session lock held: the
// revision test first, then the image test, then the burn with a freshly
// loaded label font.
murkline::Result<RgbPixmap> burn_current_image(AppState& state, SessionState& session, std::uint64_t revision,
                                               const std::vector<RegionDto>& regions, std::string_view changed) {
    // A different revision means the page drew its regions on an older image; the caller picks the
    // message, plain for a preview and with the review hint for an export.
    if (revision != session.revision) return murkline::make_error(std::string(changed));
    if (!session.image) return murkline::make_error(std::string(kNoImageLoaded));
    const std::vector<Redaction> redactions = regions_to_redactions(regions);
    // A font that cannot be loaded is passed on as null instead of failing the command.
    const std::optional<LabelFont> font = load_label_font(state);
    return burn_redactions(font ? &*font : nullptr, *session.image, redactions);
}

}  // namespace

murkline::Result<std::string> burn_preview(AppState& state, std::uint64_t revision,
                                           const std::vector<RegionDto>& regions) {
    auto session = state.session.lock();
    auto burned = burn_current_image(state, *session, revision, regions, kImageChanged);
    if (!burned) return murkline::make_error(burned.error());
    return page_image_url(state, PageImageKind::Preview, *burned);
}

murkline::Result<PreparedExportDto> prepare_export(AppState& state, std::uint64_t revision,
                                                   const std::vector<RegionDto>& regions) {
    auto session = state.session.lock();
    auto burned = burn_current_image(state, *session, revision, regions, kImageChangedReviewExport);
    if (!burned) return murkline::make_error(burned.error());
    // Encoding comes before anything is stored, so a PNG failure leaves any earlier prepared
    // export in place.
    auto png = encode_png_bytes(*burned);
    if (!png) return murkline::make_error(png.error());
    PreparedExport prepared{Uuid::random_v4().to_string(), std::move(burned.value()), session->source_path};
    PreparedExportDto answer{prepared.id, page_image_url(state, PageImageKind::Export, std::move(png.value()))};
    // Only one prepared export is kept; this replaces an earlier one, whose id then no longer
    // matches in finish_export.
    session->prepared_export = std::move(prepared);
    return answer;
}

void finish_export(AppState& state, const std::string& snapshot_id) {
    auto session = state.session.lock();
    // A stale id, for example from an export already replaced by a newer prepare_export, leaves
    // the current one untouched.
    if (!session->prepared_export || session->prepared_export->id != snapshot_id) return;
    session->prepared_export.reset();
    // Its picture goes with it, should the page not have fetched it.
    drop_page_image(state, PageImageKind::Export);
}

}  // namespace murkline::app
