#pragma once
// The records that commands answer with and never read back.

#include <cstdint>
#include <string>

#include "records/json.hpp"

namespace murkline::app {

struct ImageInfoDto {
    std::uint64_t revision = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string data_url;
    std::string path;  // the opened file, "(clipboard)" or "(capture)"
};

struct PreparedExportDto {
    std::string id;  // the snapshot id the page sends back
    std::string data_url;
};

struct ProfileDto {
    std::string id;
    std::string name;
    bool suggest_chrome_scrub = false;
};

struct ScrubPresetDto {
    std::string id;
    std::string title;
    double x = 0, y = 0, w = 0, h = 0;
};

// The JSON library's mapping of each record: `OrderedJson(record)`, keys in
// the record's order.
void to_json(OrderedJson& out, const ImageInfoDto& info);
void to_json(OrderedJson& out, const PreparedExportDto& prepared);
void to_json(OrderedJson& out, const ProfileDto& profile);
void to_json(OrderedJson& out, const ScrubPresetDto& preset);

}  // namespace murkline::app
