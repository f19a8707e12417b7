#pragma once
// One planned or user-made redaction box and its look.

#include <cstdint>
#include <optional>
#include <string>

#include "common/random.hpp"
#include "detection/kinds.hpp"

namespace murkline {

enum class StyleKind : std::uint8_t { Solid = 0, Labeled = 1, Blur = 2, Pixelate = 3 };
enum class Fill : std::uint8_t { Black = 0, White = 1, Grey = 2 };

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
