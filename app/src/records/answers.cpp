/*
 * Turns each answer record into an ordered JSON object whose keys follow the record's field order,
 * so the page always receives them in a fixed order. Nothing here reads a record back.
 */
#include "records/answers.hpp"

namespace murkline::app {

void to_json(OrderedJson& out, const ImageInfoDto& info) {
    out = OrderedJson{{"revision", info.revision},
                      {"width", info.width},
                      {"height", info.height},
                      {"data_url", info.data_url},
                      {"path", info.path}};
}

void to_json(OrderedJson& out, const PreparedExportDto& prepared) {
    out = OrderedJson{{"id", prepared.id}, {"data_url", prepared.data_url}};
}

void to_json(OrderedJson& out, const ProfileDto& profile) {
    out = OrderedJson{{"id", profile.id}, {"name", profile.name}, {"suggest_chrome_scrub", profile.suggest_chrome_scrub}};
}

// The rectangle is written as four separate numbers, x, y, w and h, not as a nested object.
void to_json(OrderedJson& out, const ScrubPresetDto& preset) {
    out = OrderedJson{{"id", preset.id}, {"title", preset.title}, {"x", preset.x},
                      {"y", preset.y},   {"w", preset.w},         {"h", preset.h}};
}

}  // namespace murkline::app
