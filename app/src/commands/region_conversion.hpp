#pragma once
// The page's regions become redaction records again before they are burned.
// Never refuses: unknown words take their defaults and an id that is not a
// UUID is replaced by a fresh one.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/random.hpp"
#include "records/region_dto.hpp"
#include "redaction/redaction.hpp"

namespace murkline::app {

// 32 hex digits, the hyphenated 8-4-4-4-12 form, that form in braces, or it
// after a lower-case "urn:uuid:"; hex digits in either case.
std::optional<Uuid> parse_uuid_text(std::string_view text);

Redaction region_to_redaction(const RegionDto& region);
std::vector<Redaction> regions_to_redactions(std::span<const RegionDto> regions);

}  // namespace murkline::app
