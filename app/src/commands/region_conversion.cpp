/*
 * Turns the page's region records back into redaction records for burning, accepting region ids in
 * four UUID spellings. Each spelling is reduced to the hyphenated 36-character form and handed to
 * Uuid::parse, which judges the digits themselves.
 */
#include "commands/region_conversion.hpp"

namespace murkline::app {
namespace {

// Exactly 32 hex digits: the hyphenated form without its hyphens.
std::optional<Uuid> parse_plain_hex(std::string_view digits) {
    if (digits.size() != 32) return std::nullopt;
    std::string hyphenated;
    hyphenated.reserve(36);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Hyphens go in before digits 8, 12, 16 and 20, giving the 8-4-4-4-12 groups.
        if (i == 8 || i == 12 || i == 16 || i == 20) hyphenated.push_back('-');
        hyphenated.push_back(digits[i]);
    }
    return Uuid::parse(hyphenated);
}

}  // namespace

std::optional<Uuid> parse_uuid_text(std::string_view text) {
    // Length alone picks the form: 32 plain digits, 36 hyphenated, 38 in braces, 45 after the
    // nine-character "urn:uuid:" prefix; any other length is rejected.
    switch (text.size()) {
        case 32: return parse_plain_hex(text);
        case 36: return Uuid::parse(text);
        case 38:
            if (text.front() != '{' || text.back() != '}') return std::nullopt;
            return Uuid::parse(text.substr(1, 36));
        case 45:
            if (!text.starts_with("urn:uuid:")) return std::nullopt;
            return Uuid::parse(text.substr(9));
        default: return std::nullopt;
    }
}

Redaction region_to_redaction(const RegionDto& region) {
    Redaction redaction;
    // Words the table does not know take the first of each: solid, black.
    redaction.style = style_from_word(region.style.kind).value_or(StyleKind::Solid);
    redaction.fill = fill_from_word(region.style.fill).value_or(Fill::Black);
    if (auto parsed = parse_uuid_text(region.id)) {
        redaction.id = *parsed;
    } else {
        // An id that does not parse is replaced, so the record always carries a UUID, but the
        // page's own id text is not kept.
        redaction.id = Uuid::random_v4();
    }
    redaction.label = region.label;
    redaction.value = region.value;
    redaction.x = region.x;
    redaction.y = region.y;
    redaction.w = region.w;
    redaction.h = region.h;
    redaction.is_protected = region.is_protected;
    // A missing category or severity leaves the record's own default untouched.
    if (region.category) redaction.kind = kind_from_name(*region.category);
    if (region.severity) redaction.severity = severity_from_word(*region.severity);
    return redaction;
}

std::vector<Redaction> regions_to_redactions(std::span<const RegionDto> regions) {
    std::vector<Redaction> out;
    out.reserve(regions.size());
    for (const RegionDto& region : regions) out.push_back(region_to_redaction(region));
    return out;
}

}  // namespace murkline::app
