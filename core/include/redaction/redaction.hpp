#pragma once
// One planned or user-made redaction box.

#include <optional>
#include <string>

#include "common/random.hpp"
#include "common/redaction_style.hpp"
#include "detection/kinds.hpp"

namespace murkline {

struct Redaction {
    std::optional<std::string> label;
    std::optional<std::string> value;
    Uuid id;
    double x = 0, y = 0, w = 0, h = 0;  // image pixels, top-left origin
    StyleKind style = StyleKind::Solid;
    Fill fill = Fill::Black;
    bool is_protected = false;
    std::optional<Severity> severity;
    std::optional<DetectorKind> kind;
};

}  // namespace murkline
