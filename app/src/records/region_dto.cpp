/*
 * Decodes regions and styles from either of two JSON shapes and encodes them back as ordered
 * objects. decode_region gathers one pointer per field into a twelve-slot array, taken from object
 * keys or from array positions. build_region then checks the required fields and reads each typed
 * value in key order, stopping at the first error. decode_style handles the same two shapes for
 * the nested style.
 */
#include "records/region_dto.hpp"

#include <array>
#include <string_view>

namespace murkline::app {
namespace {

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string invalid_length(std::size_t count, std::string_view expectation) {
    return "invalid length " + std::to_string(count) + ", expected " + std::string(expectation);
}

murkline::Result<std::string> read_text(const Json& value) {
    if (!value.is_string()) return murkline::make_error(invalid_type_message(value, "a string"));
    return value.get<std::string>();
}

// Null and absence both give an empty optional, so the page may omit an optional text or send
// null.
murkline::Result<std::optional<std::string>> read_optional_text(const Json* value) {
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return murkline::make_error(invalid_type_message(*value, "a string"));
    return std::optional<std::string>(value->get<std::string>());
}

murkline::Result<double> read_number(const Json& value) {
    if (!value.is_number()) return murkline::make_error(invalid_type_message(value, "a number"));
    // Integers are accepted too and converted to double, since is_number covers integer, unsigned
    // and floating values.
    return value.get<double>();
}

murkline::Result<bool> read_bool(const Json& value) {
    if (!value.is_boolean()) return murkline::make_error(invalid_type_message(value, "a boolean"));
    return value.get<bool>();
}

// Field order of the record; the object form reports the first missing one.
enum Field { kId, kX, kY, kW, kH, kStyle, kLabel, kCategory, kCategoryDisplay, kSeverity, kValue, kIsProtected };
// The enum, kRegionKeys and kRequired share indices. Changing a field means changing all three,
// and every size of 12, together.
constexpr std::array<std::string_view, 12> kRegionKeys = {
    "id", "x", "y", "w", "h", "style", "label", "category", "category_display", "severity", "value", "is_protected",
};
// Only label, category, category_display, severity and value may be absent. They are the fields
// read through read_optional_text.
constexpr std::array<bool, 12> kRequired = {true, true, true, true, true, true,
                                            false, false, false, false, false, true};

// Fills the region from one field per key (null pointer: absent).
murkline::Result<RegionDto> build_region(const std::array<const Json*, 12>& fields) {
    // Presence is checked for every required key before any value is read. A record that lacks `h`
    // and has a non-string `id` therefore reports the missing field.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (kRequired[i] && fields[i] == nullptr) return murkline::make_error(missing_field(kRegionKeys[i]));
    }
    RegionDto region;
    auto id = read_text(*fields[kId]);
    if (!id) return murkline::make_error(id.error());
    region.id = std::move(id.value());
    // This relies on kX through kH being consecutive in the enum, so fields[kX + i] visits x, y, w
    // and h in turn.
    double* numbers[] = {&region.x, &region.y, &region.w, &region.h};
    for (int i = 0; i < 4; ++i) {
        auto number = read_number(*fields[kX + i]);
        if (!number) return murkline::make_error(number.error());
        *numbers[i] = *number;
    }
    auto style = decode_style(*fields[kStyle]);
    if (!style) return murkline::make_error(style.error());
    region.style = std::move(style.value());
    std::optional<std::string>* texts[] = {&region.label, &region.category, &region.category_display,
                                           &region.severity, &region.value};
    // kLabel through kValue must also be consecutive. These pointers may be null, which
    // read_optional_text treats as absent.
    for (int i = 0; i < 5; ++i) {
        auto text = read_optional_text(fields[kLabel + i]);
        if (!text) return murkline::make_error(text.error());
        *texts[i] = std::move(text.value());
    }
    auto is_protected = read_bool(*fields[kIsProtected]);
    if (!is_protected) return murkline::make_error(is_protected.error());
    region.is_protected = *is_protected;
    return region;
}

}  // namespace

void to_json(OrderedJson& out, const StyleDto& style) {
    out = OrderedJson{{"kind", style.kind}, {"fill", style.fill}};
}

void to_json(OrderedJson& out, const RegionDto& region) {
    out = OrderedJson{{"id", region.id},
                      {"x", region.x},
                      {"y", region.y},
                      {"w", region.w},
                      {"h", region.h},
                      {"style", region.style},
                      {"label", region.label},
                      {"category", region.category},
                      {"category_display", region.category_display},
                      {"severity", region.severity},
                      {"value", region.value},
                      {"is_protected", region.is_protected}};
}

murkline::Result<StyleDto> decode_style(const Json& value) {
    const Json* kind = nullptr;
    const Json* fill = nullptr;
    if (value.is_object()) {
        if (auto it = value.find("kind"); it != value.end()) kind = &*it;
        if (auto it = value.find("fill"); it != value.end()) fill = &*it;
        if (kind == nullptr) return murkline::make_error(missing_field("kind"));
        if (fill == nullptr) return murkline::make_error(missing_field("fill"));
    } else if (value.is_array()) {
        // The array form needs exactly two elements. Three elements give "invalid length 3,
        // expected fewer elements in array".
        if (value.size() < 2) return murkline::make_error(invalid_length(value.size(), "struct StyleDto with 2 elements"));
        if (value.size() > 2) return murkline::make_error(invalid_length(value.size(), "fewer elements in array"));
        kind = &value[0];
        fill = &value[1];
    } else {
        return murkline::make_error(invalid_type_message(value, "struct StyleDto"));
    }
    // kind is read before fill, so when both are non-strings the message describes kind's value.
    auto kind_text = read_text(*kind);
    if (!kind_text) return murkline::make_error(kind_text.error());
    auto fill_text = read_text(*fill);
    if (!fill_text) return murkline::make_error(fill_text.error());
    return StyleDto{std::move(kind_text.value()), std::move(fill_text.value())};
}

murkline::Result<RegionDto> decode_region(const Json& value) {
    // The slots are value-initialised to null pointers, which build_region treats as absent
    // fields.
    std::array<const Json*, 12> fields{};
    if (value.is_object()) {
        for (std::size_t i = 0; i < kRegionKeys.size(); ++i) {
            auto it = value.find(kRegionKeys[i]);
            if (it != value.end()) fields[i] = &*it;
        }
    } else if (value.is_array()) {
        // In the array form every slot gets filled, so the optional texts must be present by
        // position, though null is still accepted for them.
        if (value.size() < 12) return murkline::make_error(invalid_length(value.size(), "struct RegionDto with 12 elements"));
        if (value.size() > 12) return murkline::make_error(invalid_length(value.size(), "fewer elements in array"));
        for (std::size_t i = 0; i < 12; ++i) fields[i] = &value[i];
    } else {
        return murkline::make_error(invalid_type_message(value, "struct RegionDto"));
    }
    return build_region(fields);
}

}  // namespace murkline::app
