#include "records/answers.hpp"

namespace murkline::app {

OrderedJson to_json(const ImageInfoDto& info) {
    OrderedJson out = OrderedJson::object();
    out["revision"] = info.revision;
    out["width"] = info.width;
    out["height"] = info.height;
    out["data_url"] = info.data_url;
    out["path"] = info.path;
    return out;
}

OrderedJson to_json(const PreparedExportDto& prepared) {
    OrderedJson out = OrderedJson::object();
    out["id"] = prepared.id;
    out["data_url"] = prepared.data_url;
    return out;
}

OrderedJson to_json(const ProfileDto& profile) {
    OrderedJson out = OrderedJson::object();
    out["id"] = profile.id;
    out["name"] = profile.name;
    out["suggest_chrome_scrub"] = profile.suggest_chrome_scrub;
    return out;
}

OrderedJson to_json(const ScrubPresetDto& preset) {
    OrderedJson out = OrderedJson::object();
    out["id"] = preset.id;
    out["title"] = preset.title;
    out["x"] = preset.x;
    out["y"] = preset.y;
    out["w"] = preset.w;
    out["h"] = preset.h;
    return out;
}

}  // namespace murkline::app
